// The page's sound in headless Chromium, recorded where it leaves for the
// speakers (a worklet between the page's sound and the output): the song
// from its very first sample, so its first half second is heard whole, even
// when making the window takes 0.7 s (a slow graphics start), and, with the
// page's main thread held up for 250 ms every second for 10 s, the song still
// sample for sample, without a gap or a repeat.
//   node sound_test.mjs BUILD_DIR SONG_SAMPLES.js MODULE
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium, serveSite, failureList, wait } from "./browser.mjs";

const [site, songSamples, module] = process.argv.slice(2);
const { check, finish } = failureList();
const rate = 44100;
const stalls = 10;

function song(seconds) {
  const work = mkdtempSync(join(tmpdir(), "zantor-song-"));
  try {
    const out = join(work, "song.raw");
    execFileSync("/usr/bin/node", ["--no-experimental-fetch", songSamples, module, String(seconds), out]);
    const bytes = readFileSync(out);
    return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// Puts a recording worklet between whatever the page connects to the output and the output.
function tapTheOutput() {
  window.zantorTap = { blocks: [], context: null, clicked: 0 };
  window.addEventListener("pointerdown", () => { window.zantorTap.clicked = performance.now(); }, true);
  const source = `class Tap extends AudioWorkletProcessor {
    process(inputs, outputs) {
      const input = inputs[0], output = outputs[0];
      if (input.length === 0) return true;
      for (let c = 0; c < output.length; ++c) output[c].set(input[Math.min(c, input.length - 1)]);
      this.port.postMessage({ frame: currentFrame, left: input[0].slice(), right: input[input.length - 1].slice() });
      return true;
    }
  }
  registerProcessor("zantor-tap", Tap);`;
  // A slow graphics start: the program's first drawing context takes 0.7 s.
  const getContext = HTMLCanvasElement.prototype.getContext;
  let slowed = false;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (!slowed && this.id === "canvas") {
      slowed = true;
      for (const until = performance.now() + 700; performance.now() < until;) {}
    }
    return getContext.apply(this, args);
  };
  const addModule = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = function (url, ...rest) {
    const tap = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    return addModule.call(this, tap).then(() => addModule.call(this, url, ...rest));
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (!(target instanceof AudioDestinationNode) || this.zantorTap) return connect.call(this, target, ...rest);
    const tap = new AudioWorkletNode(this.context, "zantor-tap", { outputChannelCount: [2] });
    tap.zantorTap = true;
    tap.port.onmessage = ({ data }) => window.zantorTap.blocks.push(data);
    window.zantorTap.context = this.context;
    connect.call(this, tap);
    return connect.call(tap, target, ...rest);
  };
}

const reference = song(14);
const server = await serveSite(site);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.evaluateOnNewDocument(tapTheOutput);
  await page.goto(server.origin + "/index.html", { waitUntil: "load" });
  await wait(1000);
  await page.mouse.click(400, 300);

  // A second of the show, then the stalls: 250 ms of a busy main thread each second.
  await wait(2000);
  await page.evaluate((count) => {
    window.zantorStalls = 0;
    const every = setInterval(() => {
      for (const until = performance.now() + 250; performance.now() < until;) {}
      if (++window.zantorStalls === count) clearInterval(every);
    }, 1000);
  }, stalls);
  await wait((stalls + 1) * 1000);
  check(await page.evaluate(() => window.zantorStalls) === stalls, "the stalls did not all run");

  const heard = await page.evaluate(() => {
    const tap = window.zantorTap;
    if (!tap.context) // the page never sent sound to the output
      return { failed: document.body.innerText };
    const frames = tap.blocks.reduce((n, b) => n + b.left.length, 0);
    const samples = new Int16Array(2 * frames);
    let at = 0, first = -1;
    for (const block of tap.blocks)
      for (let i = 0; i < block.left.length; ++i, ++at) {
        samples[2 * at] = Math.round(block.left[i] * 32768);
        samples[2 * at + 1] = Math.round(block.right[i] * 32768);
        if (first < 0 && (samples[2 * at] !== 0 || samples[2 * at + 1] !== 0)) first = block.frame + i;
      }
    // When the first sound reached the output, on the page's clock.
    const stamp = tap.context.getOutputTimestamp();
    const firstHeard = stamp.performanceTime + (first / tap.context.sampleRate - stamp.contextTime) * 1000;
    let text = "";
    const bytes = new Uint8Array(samples.buffer);
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { rate: tap.context.sampleRate, samples: btoa(text), afterClick: firstHeard - tap.clicked };
  });
  if (heard.failed !== undefined) {
    check(false, `no sound reached the output; the page reads ${JSON.stringify(heard.failed)}`);
    finish("web sound");
  }
  check(heard.rate === rate, `the page's sound runs at ${heard.rate} Hz`);
  const bytes = Buffer.from(heard.samples, "base64");
  const recorded = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
  const firstSound = (samples) => samples.findIndex((v) => v !== 0) & ~1;
  const r0 = firstSound(recorded), f0 = firstSound(reference);
  check(r0 >= 0 && f0 >= 0, "no sound at all");
  const length = Math.min(recorded.length - r0, reference.length - f0);
  let same = 0;
  while (same < length && recorded[r0 + same] === reference[f0 + same]) ++same;
  const seconds = (samples) => (samples / 2 / rate).toFixed(3);
  console.log(`first sound ${heard.afterClick.toFixed(0)} ms after the click; the recording is the song, ` +
              `sample for sample, for its first ${seconds(same)} s of ${seconds(length)} s recorded`);
  check(same >= 0.5 * 2 * rate, `the song's first half second is not heard whole: it differs at ${seconds(same)} s`);
  check(same === length, `a glitch at ${seconds(same)} s of the song (the stalls ran from about 2 s to 12 s)`);
  check(length >= (stalls + 1) * 2 * rate, `only ${seconds(length)} s recorded`);
  check(errors.length === 0, `page errors: ${errors.join(" | ")}`);
} finally {
  await browser.close();
  server.close();
}
finish("web sound");
