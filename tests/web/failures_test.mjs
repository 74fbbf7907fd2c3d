// The page when something is missing, in headless Chromium: each of the
// site's three files not served or damaged, and a browser without
// WebAssembly, each say in words what failed and what to do (never a black
// page); a browser without Web Audio or its worklets, and a sound that cannot
// start, are offered the show without sound, which plays.
//   node failures_test.mjs BUILD_DIR
import { launchChromium, serveSite, canvasDrawnWithin, failureList, wait } from "./browser.mjs";

const [site] = process.argv.slice(2);
const { check, finish } = failureList();

const server = await serveSite(site);
const browser = await launchChromium();

// A fresh page: `alter` changes the browser before the page's scripts run;
// `serve(url, method)` answers a request itself (a response) or leaves it.
async function open({ alter = null, serve = () => null } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const answer = serve(new URL(request.url()).pathname, request.method());
    if (answer) request.respond(answer);
    else request.continue();
  });
  if (alter) await page.evaluateOnNewDocument(alter);
  await page.goto(server.origin + "/index.html", { waitUntil: "load" });
  return page;
}

async function failureText(page) {
  for (const began = Date.now(); Date.now() - began < 15000; await wait(100)) {
    const text = await page.evaluate(() =>
      document.getElementById("failed").hidden ? "" : document.getElementById("failed").innerText);
    if (text) return text;
  }
  return "";
}

try {
  const cases = [
    { what: "zantor.js missing", serve: (path) => (path === "/zantor.js" ? { status: 404, body: "" } : null),
      says: /zantor\.js did not load \(404/ },
    { what: "zantor.wasm missing", serve: (path) => (path === "/zantor.wasm" ? { status: 404, body: "" } : null),
      says: /zantor\.wasm did not load \(404/ },
    { what: "zantor.data missing", serve: (path) => (path === "/zantor.data" ? { status: 404, body: "" } : null),
      says: /zantor\.data did not load \(404/ },
    { what: "zantor.wasm cut short",
      serve: (path, method) => (path === "/zantor.wasm" && method === "GET"
        ? { status: 200, contentType: "application/wasm", body: Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1]) }
        : null),
      says: /zantor\.wasm is damaged/ },
    { what: "zantor.data cut short",
      serve: (path) => (path === "/zantor.data" ? { status: 200, contentType: "application/octet-stream",
                                                   body: Buffer.alloc(1000) } : null),
      says: /zantor\.data is damaged \(1000 bytes/ },
    { what: "zantor.js damaged",
      serve: (path, method) => (path === "/zantor.js" && method === "GET"
        ? { status: 200, contentType: "text/javascript", body: "var createZantor = (function() {" } : null),
      says: /zantor\.js is damaged/ },
    { what: "no WebAssembly", alter: () => { delete window.WebAssembly; }, says: /does not run WebAssembly/ },
  ];
  for (const c of cases) {
    const page = await open(c);
    const text = await failureText(page);
    console.log(`${c.what}: ${text.replace(/\s+/g, " ")}`);
    check(c.says.test(text), `${c.what}: the page says ${JSON.stringify(text)}`);
    check(/reload|Open the page/.test(text), `${c.what}: the page says nothing to do`);
    await page.close();
  }

  // Without Web Audio, or without its worklets (a page not served over https):
  // the offer, then the silent show, which draws.
  const silentCases = [
    { what: "no Web Audio", alter: () => { delete window.AudioContext; delete window.webkitAudioContext; },
      says: /no Web Audio/ },
    { what: "no worklets", alter: () => { delete window.AudioWorkletNode; }, says: /no Web Audio worklets/ },
  ];
  for (const c of silentCases) {
    const page = await open(c);
    const gate = await page.evaluate(() => document.getElementById("gate").innerText);
    check(c.says.test(gate) && /play without sound/.test(gate), `${c.what}: the gate reads ${gate}`);
    check(!/--nosound/.test(gate), `${c.what}: the gate names a command-line option`);
    await page.click("#silent");
    check(await canvasDrawnWithin(page, 8000) >= 0, `${c.what}: the show without sound drew nothing`);
    check(await page.evaluate(() => document.getElementById("failed").hidden), `${c.what}: the show without sound failed`);
    await page.close();
  }

  // The sound's worklet refused when the show starts: said, and the show offered without sound.
  const refused = await open({ alter: () => {
    AudioWorklet.prototype.addModule = () => Promise.reject(new Error("refused by the test"));
  } });
  await refused.mouse.click(400, 300);
  const said = await failureText(refused);
  check(/sound could not start \(refused by the test\)/.test(said) && /play without sound/.test(said),
        `a refused worklet: the page says ${JSON.stringify(said)}`);
  await refused.click("#failed-silent");
  check(await canvasDrawnWithin(refused, 8000) >= 0, "after a refused worklet the show without sound drew nothing");
  await refused.close();
} finally {
  await browser.close();
  server.close();
}
finish("web page failures");
