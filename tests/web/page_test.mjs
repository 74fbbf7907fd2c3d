// The browser build's page in headless Chromium: the start gate holds the
// program (and its sound) back until a click; after the click the sound runs,
// the first frame reaches the canvas, the fire's own colours are on screen,
// Space pauses (silence, the canvas held) and a click on the time line seeks,
// F12 downloads the frame, Escape brings the end screen and "play again" a
// fresh show; the page asks
// for nothing but its own files and its console stays free of errors.
//   node page_test.mjs BUILD_DIR DEMO_RENDER.js
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium, serveSite, decodePng, canvasDrawnWithin, failureList, wait } from "./browser.mjs";

const [site, demoRender] = process.argv.slice(2);
const { check, finish } = failureList();

// The fire's palette, as the native build writes it.
function firePalette() {
  const work = mkdtempSync(join(tmpdir(), "zantor-web-"));
  try {
    execFileSync("/usr/bin/node", ["--no-experimental-fetch", demoRender, "--effect", "fire", "--frames", "0-0",
                                   "--out", work]);
    const raw = readFileSync(join(work, "fire-palette.raw"));
    const colours = new Set();
    for (let i = 0; i < 256; ++i) colours.add(raw.readUInt32LE(4 * i) & 0xffffff);
    return colours;
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const server = await serveSite(site);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  const errors = [];
  const foreign = [];
  page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("request", (request) => { if (!request.url().startsWith(server.origin)) foreign.push(request.url()); });
  page.on("response", (response) => { if (!response.ok()) errors.push(`${response.status()} ${response.url()}`); });
  // Every audio context and sound worklet node the page makes, to read their state without a gesture.
  await page.evaluateOnNewDocument(() => {
    const Original = window.AudioContext;
    window.zantorAudioContexts = [];
    window.AudioContext = window.webkitAudioContext = class extends Original {
      constructor(...args) { super(...args); window.zantorAudioContexts.push(this); }
    };
    const Node = window.AudioWorkletNode;
    window.zantorSoundNodes = 0;
    window.zantorOutputs = []; // an analyser on each node's output: what it sends to the speakers
    window.AudioWorkletNode = class extends Node {
      constructor(...args) {
        super(...args);
        ++window.zantorSoundNodes;
        const analyser = this.context.createAnalyser();
        analyser.fftSize = 2048;
        this.connect(analyser);
        window.zantorOutputs.push(analyser);
      }
    };
  });
  // Evaluated without a user gesture (puppeteer's own evaluate counts as one).
  const cdp = await page.createCDPSession();
  const peek = async (expression) =>
    (await cdp.send("Runtime.evaluate", { expression, returnByValue: true, userGesture: false })).result.value;
  const visible = (id) => peek(`!document.getElementById("${id}").hidden`);
  const audioStates = () => peek("window.zantorAudioContexts.map((c) => c.state).join(',')");

  const navigated = Date.now();
  await page.goto(server.origin + "/index.html", { waitUntil: "load" });
  check(await visible("gate"), "the start gate is not shown");
  console.log(`gate ${Date.now() - navigated} ms after navigation`);
  const gateText = await peek("document.getElementById('gate').innerText");
  check(/click, or press Enter or Space, to start/.test(gateText) && /ZANTOR/.test(gateText), `the gate reads ${gateText}`);
  // Every other key is the browser's: not cancelled, and the show does not start.
  for (const key of ["F5", "a", "Tab", "Shift", "F12"]) {
    const cancelled = await peek(`(() => { const e = new KeyboardEvent("keydown", { key: "${key}", cancelable: true,
      bubbles: true }); window.dispatchEvent(e); return e.defaultPrevented; })()`);
    check(cancelled === false && await visible("gate"), `${key} on the gate was taken by the page`);
  }
  await wait(1500);
  check(await audioStates() === "", `the program made sound before the click: ${await audioStates()}`);

  // The click, then screenshots until the canvas shows something.
  await page.mouse.click(512, 384);
  const firstFrame = await canvasDrawnWithin(page, 5000);
  check(firstFrame >= 0 && firstFrame <= 3000, `the first frame came after ${firstFrame} ms`);
  console.log(`first frame ${firstFrame} ms after the click`);
  check(/running/.test(await audioStates()), `audio after the click: ${await audioStates()}`);

  // Two seconds into the fire: its palette's colours, exactly, inside the
  // picture's 4:3 rectangle (1024x768 fills the page).
  await wait(2000);
  const box = await page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  check(Math.abs(box.w / box.h - 4 / 3) < 0.01 && box.w === 1024, `the canvas is ${box.w}x${box.h}`);
  const fire = firePalette();
  const shot = decodePng(await page.screenshot({ type: "png" }));
  const seen = new Set();
  for (let i = 0; i < shot.pixels.length; i += 4) {
    const rgb = (shot.pixels[i] << 16) | (shot.pixels[i + 1] << 8) | shot.pixels[i + 2];
    if (rgb !== 0 && fire.has(rgb)) seen.add(rgb);
  }
  check(seen.size >= 16, `only ${seen.size} of the fire's colours on screen`);

  // Space pauses: the worklet's output falls silent and the canvas holds its
  // frame, with the status line and the time line over the page saying so.
  const loudest = () => peek(`(() => { const a = window.zantorOutputs[window.zantorOutputs.length - 1];
    const d = new Float32Array(a.fftSize); a.getFloatTimeDomainData(d); return Math.max(...d.map(Math.abs)); })()`);
  const canvasShot = async () => (await page.screenshot({ type: "png", clip: { x: box.x, y: box.y, width: box.w, height: box.h - 120 } })).toString("base64");
  check(await loudest() > 0, "no sound before the pause");
  await page.keyboard.press("Space");
  // Within what is queued (0.4 s): silence here is the pause's, not a queue run dry.
  await wait(150);
  let silent = true;
  for (const asked = Date.now(); Date.now() - asked < 200; await wait(20)) silent = silent && (await loudest()) === 0;
  check(silent, "the sound goes on while paused");
  const held = await canvasShot();
  await wait(1000);
  check(held === await canvasShot(), "the canvas changes while paused");
  const status = await peek("document.getElementById('status').textContent");
  check(await visible("whereabouts") && /^0:0[2-4]\.\d \/ 2:\d\d\.\d  fire  paused$/.test(status), `paused, the page shows ${status}`);

  // A click on the time line at three quarters of the show: there, still paused.
  const line = await page.evaluate(() => {
    const r = document.getElementById("timeline").getBoundingClientRect();
    return { x: r.x, y: r.y + r.height / 2, w: r.width };
  });
  await page.mouse.click(line.x + 0.75 * line.w, line.y);
  await wait(500);
  const there = await peek("shown && [shown.seconds, shown.length, shown.paused, shown.line]");
  check(Math.abs(there[0] - 0.75 * there[1]) < 0.1 && there[2] && /Plasma  paused$/.test(there[3]),
        `after the click on the time line the show is at ${there}`);
  check(held !== await canvasShot(), "the click on the time line showed no other frame");
  await page.keyboard.press("Space");
  await wait(500);
  check(await loudest() > 0, "no sound after the resume");

  // F12 saves the shown frame as a download, the same indexed PNG as
  // natively, and the program's note about it is shown in the page.
  const downloads = mkdtempSync(join(tmpdir(), "zantor-downloads-"));
  const browserCdp = await browser.target().createCDPSession();
  await browserCdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.keyboard.press("F12");
  const saved = join(downloads, "zantor-0001.png");
  for (const asked = Date.now(); !existsSync(saved) && Date.now() - asked < 5000;)
    await wait(100);
  await wait(300);
  const png = existsSync(saved) ? readFileSync(saved) : Buffer.alloc(0);
  check(png.length > 33 && png.readUInt32BE(16) === 320 && png.readUInt32BE(20) === 200 && png[25] === 3,
        "F12 downloaded no 320x200 indexed zantor-0001.png");
  check(/zantor: saved zantor-0001\.png/.test(await peek("document.getElementById('messages').textContent")),
        "the screenshot's note is not shown in the page");

  // Escape ends the show: the end screen, without the show's notes, and "play again" starts another.
  await page.keyboard.press("Escape");
  const ended = Date.now();
  while (!(await visible("end")) && Date.now() - ended < 5000) await wait(100);
  check(await visible("end"), "no end screen after Escape");
  check(await peek("document.getElementById('messages').textContent === ''"),
        `the end screen shows the show's notes: ${await peek("document.getElementById('messages').textContent")}`);
  const nodesBefore = await peek("window.zantorSoundNodes");
  await page.click("#again");
  await wait(1500);
  check(!(await visible("end")) && (await peek("window.zantorSoundNodes")) > nodesBefore,
        "play again started no show with sound");
  check(/running/.test(await audioStates()), `the second show's audio: ${await audioStates()}`);
  // The second show's screenshot takes the next name: no download replaces the first.
  await page.keyboard.press("F12");
  const second = join(downloads, "zantor-0002.png");
  for (const asked = Date.now(); !existsSync(second) && Date.now() - asked < 5000;)
    await wait(100);
  check(existsSync(second) && existsSync(saved), "the second show's screenshot is not zantor-0002.png beside the first");
  rmSync(downloads, { recursive: true, force: true });
  await page.keyboard.press("Escape");
  while (!(await visible("end")) && Date.now() - ended < 15000) await wait(100);

  // On a touch screen: the gate says tap, a tap starts the show, a tap during it
  // brings the controls, whose buttons save the frame and end the show.
  const touch = await browser.newPage();
  await touch.setViewport({ width: 800, height: 600, hasTouch: true, isMobile: true });
  touch.on("pageerror", (error) => errors.push(String(error)));
  await touch.goto(server.origin + "/index.html", { waitUntil: "load" });
  const touchGate = await touch.evaluate(() => document.getElementById("gate").innerText);
  check(/tap to start/.test(touchGate), `on a touch screen the gate reads ${touchGate}`);
  await touch.touchscreen.tap(400, 300);
  await wait(2000);
  check(await touch.evaluate(() => document.getElementById("gate").hidden), "a tap did not start the show");
  const touchShown = () => touch.evaluate(() => !document.getElementById("controls").hidden);
  check(!(await touchShown()), "the controls show before a tap");
  await touch.touchscreen.tap(400, 300);
  check(await touchShown(), "a tap during the show brings no controls");
  const touchDownloads = mkdtempSync(join(tmpdir(), "zantor-downloads-"));
  await browserCdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: touchDownloads });
  const tapButton = async (id) => {
    const r = await touch.evaluate((which) => {
      const b = document.getElementById(which).getBoundingClientRect();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    }, id);
    await touch.touchscreen.tap(r.x, r.y);
  };
  await tapButton("control-save");
  const touchSaved = join(touchDownloads, "zantor-0001.png");
  for (const asked = Date.now(); !existsSync(touchSaved) && Date.now() - asked < 5000;)
    await wait(100);
  check(existsSync(touchSaved), "the controls' save button saved no frame");
  rmSync(touchDownloads, { recursive: true, force: true });
  if (!(await touchShown())) await touch.touchscreen.tap(400, 300); // the bar may have gone meanwhile
  await tapButton("control-end");
  const touchEnded = Date.now();
  while (!(await touch.evaluate(() => !document.getElementById("end").hidden)) && Date.now() - touchEnded < 5000)
    await wait(100);
  check(await touch.evaluate(() => !document.getElementById("end").hidden), "the controls' end button did not end the show");
  check(!(await touchShown()), "the controls stay on the end screen");
  await touch.close();

  check(errors.length === 0, `console errors: ${errors.join(" | ")}`);
  check(foreign.length === 0, `asked for other files: ${foreign.join(" ")}`);
  check(await peek("document.getElementById('messages').textContent === ''"),
        `messages shown: ${await peek("document.getElementById('messages').textContent")}`);
} finally {
  await browser.close();
  server.close();
}
finish("web page");
