// One start of DOSBox-X (the wasm build of the npm package "emulators")
// under node, headless, for the conformance table:
//
//   node dosboxx_run.js PACKAGE IN AT BATCH DONE OUT SECONDS
//
// Every file below the host folder IN is loaded at AT (a path of the
// emulator's own file system, mounted as C:), the DOS batch file BATCH (a DOS
// path) runs, and once it has written the file DONE (below AT, "/" between
// names) or SECONDS have passed, every file below AT is written back under
// OUT. The emulator keeps its files in memory, so nothing of the host is
// seen from inside DOS but what was loaded. The DOS shell's output goes to
// the standard error. Exit code 0 when DONE appeared, 2 on a timeout, 1 when
// the emulator could not start.
"use strict";

const fs = require("fs");
const path = require("path");

const [pkg, inDir, at, batch, done, outDir, seconds] = process.argv.slice(2);
if (seconds === undefined) {
  console.error("usage: node dosboxx_run.js PACKAGE IN AT BATCH DONE OUT SECONDS");
  process.exit(1);
}
const deadline = Date.now() + Number(seconds) * 1000;
// However the emulator hangs, the run ends: the host's timer stays ours.
setTimeout(() => {
  console.error("dosboxx_run: no end after " + seconds + " s");
  process.exit(2);
}, Number(seconds) * 1000 + 15000).unref();

function filesBelow(dir, rel, list) {
  for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
    const r = rel === "" ? e.name : rel + "/" + e.name;
    if (e.isDirectory()) {
      filesBelow(dir, r, list);
    } else {
      list.push({ path: at + "/" + r, contents: new Uint8Array(fs.readFileSync(path.join(dir, r))) });
    }
  }
  return list;
}

// The node of the emulator's tree at a "/" path, or null.
function nodeAt(tree, p) {
  let node = tree;
  for (const name of p.split("/")) {
    if (node === null || node.nodes === null) return null;
    node = node.nodes.find((n) => n.name === name) || null;
  }
  return node;
}

async function writeBack(ci, tree) {
  const top = nodeAt(tree, at);
  if (top === null) return;
  const walk = async (node, rel) => {
    fs.mkdirSync(path.join(outDir, rel), { recursive: true });
    for (const n of node.nodes) {
      const r = rel === "" ? n.name : rel + "/" + n.name;
      if (n.nodes !== null) {
        await walk(n, r);
      } else {
        fs.writeFileSync(path.join(outDir, r), await ci.fsReadFile(at + "/" + r));
      }
    }
  };
  await walk(top, "");
}

(async () => {
  const dist = path.resolve(pkg, "dist") + "/";
  require(dist + "emulators.js");
  const emulators = global.emulators;
  emulators.pathPrefix = dist;
  const conf =
    "[sdl]\nautolock=false\n" +
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n" +
    "[cpu]\ncore=normal\ncycles=max\n" +
    "[mixer]\nnosound=true\n" +
    "[speaker]\npcspeaker=false\n" +
    "[autoexec]\nmount c .\nc:\ncall " + batch + "\n";
  const init = filesBelow(inDir, "", []);
  init.push({ dosboxConf: conf, jsdosConf: { version: "8" } });
  let ci;
  try {
    ci = await emulators.dosboxXNode(init);
  } catch (e) {
    console.error("dosboxx_run: the emulator did not start: " + e);
    process.exit(1);
  }
  ci.events().onStdout((m) => process.stderr.write(m));
  let finished = false;
  let tree = null;
  while (Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 250));
    tree = await ci.fsTree();
    if (nodeAt(tree, at + "/" + done) !== null) {
      finished = true;
      break;
    }
  }
  if (!finished) console.error("dosboxx_run: " + done + " not written within " + seconds + " s");
  await writeBack(ci, await ci.fsTree());
  process.exit(finished ? 0 : 2);
})().catch((e) => {
  console.error("dosboxx_run: " + (e && e.stack ? e.stack : e));
  process.exit(1);
});
