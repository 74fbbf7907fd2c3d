// The browser build's whole show in headless Chromium, with its sound: when
// each frame reached the canvas, per stage the mean and 95th-percentile
// frame interval against the stage's period, when the plasma's 1,500 frames
// ended against the native show, how busy the page's main thread was in each
// stage (its task durations, read every half second; the page's budget is
// 10 %), and how long the page took to its start gate and from the click to a
// frame.
//   node bench/web_pacing.mjs SITE_DIR   (after scripts/web.sh --test has run npm ci)
import { launchChromium, serveSite, wait } from "../tests/web/browser.mjs";

const site = process.argv[2] ?? "dist/zantor-web";
// The stages' periods and where the music moves them on (section starts in
// the song), as the show table and the song's form have them.
const stages = [
  { name: "fire", period: 25, from: 0 },
  { name: "3D1", period: 25, from: 34.08 },
  { name: "3D2", period: 37, from: 72.0 },
  { name: "Plasma", period: 35, from: 108.0, frames: 1500 },
];
const nativeEnd = 108.0 + 1500 * 0.035;

const server = await serveSite(site);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  await page.evaluateOnNewDocument(() => {
    window.zantorDraws = [];
    for (const kind of [WebGLRenderingContext, WebGL2RenderingContext]) {
      const draw = kind.prototype.drawArrays;
      kind.prototype.drawArrays = function (...args) {
        window.zantorDraws.push(performance.now());
        return draw.apply(this, args);
      };
    }
  });
  const navigated = Date.now();
  await page.goto(server.origin + "/index.html", { waitUntil: "load" });
  await page.waitForSelector("#gate:not([hidden])");
  const toGate = Date.now() - navigated;
  await wait(1000);
  const clicked = await page.evaluate(() => performance.now());
  const before = await page.metrics();
  await page.mouse.click(512, 384);
  // The main thread's task time so far, on the page's clock, every half second until the end.
  const busyAt = [];
  const ended = page.waitForSelector("#end:not([hidden])", { timeout: 200000 });
  let over = false;
  ended.then(() => { over = true; });
  while (!over) {
    const [at, metrics] = await Promise.all([page.evaluate(() => performance.now()), page.metrics()]);
    busyAt.push({ at, task: metrics.TaskDuration });
    await wait(500);
  }
  await ended;
  const after = await page.metrics();
  const draws = await page.evaluate(() => window.zantorDraws);
  // Seconds of task per second of show between two times on the page's clock.
  const busyBetween = (from, until) => {
    const inside = busyAt.filter((b) => b.at >= from && b.at <= until);
    if (inside.length < 2) return NaN;
    return (inside.at(-1).task - inside[0].task) / ((inside.at(-1).at - inside[0].at) / 1000);
  };

  const start = draws[0];
  const busy = (after.TaskDuration - before.TaskDuration) / ((draws.at(-1) - start) / 1000);
  console.log(`gate ${toGate} ms after navigation; first frame ${(start - clicked).toFixed(0)} ms after the click`);
  console.log(`main thread busy ${(100 * busy).toFixed(1)} % of the show`);
  for (const [i, stage] of stages.entries()) {
    const until = stages[i + 1]?.from ?? Infinity;
    // Half a second either side of a change is left out: the music decides it.
    const times = draws.filter((t) => (t - start) / 1000 >= stage.from + 0.5 && (t - start) / 1000 < until - 0.5);
    const gaps = times.slice(1).map((t, k) => t - times[k]).sort((a, b) => a - b);
    const mean = gaps.reduce((a, b) => a + b, 0) / gaps.length;
    const p95 = gaps[Math.floor(gaps.length * 0.95)];
    const busy = busyBetween(times[0], times.at(-1));
    console.log(`${stage.name.padEnd(6)} period ${stage.period} ms: ${gaps.length + 1} frames, mean ` +
                `${mean.toFixed(2)} ms (${((mean / stage.period - 1) * 100).toFixed(2)} %), p95 ${p95.toFixed(2)} ms; ` +
                `main thread busy ${(100 * busy).toFixed(1)} %${busy > 0.1 ? " (over the 10 % budget)" : ""}`);
  }
  // The plasma's 1,500 frames are the show's last: counted back from its end.
  const plasma = (draws.at(-1) - draws.at(-1500)) / 1000;
  console.log(`the plasma's 1,500 frames took ${plasma.toFixed(2)} s; natively ${(1499 * 0.035).toFixed(2)} s ` +
              `(${(plasma - 1499 * 0.035 >= 0 ? "+" : "")}${(plasma - 1499 * 0.035).toFixed(2)} s)`);
  const end = (draws.at(-1) - start) / 1000;
  console.log(`the show's last frame at ${end.toFixed(2)} s; natively ${nativeEnd.toFixed(2)} s ` +
              `(${(end - nativeEnd >= 0 ? "+" : "")}${(end - nativeEnd).toFixed(2)} s)`);
} finally {
  await browser.close();
  server.close();
}
