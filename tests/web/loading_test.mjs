// The page's loading in headless Chromium, over a slow network: after the
// click the progress, in bytes of the whole, grows until the first frame; the
// program's files are fetched once in a visit (a second show asks for none);
// served precompressed (gzip), the show plays the same. Prints the bytes each
// way sends.
//   node loading_test.mjs BUILD_DIR
import { statSync } from "node:fs";
import { join } from "node:path";
import { launchChromium, serveSite, canvasDrawnWithin, failureList, wait } from "./browser.mjs";

const [site] = process.argv.slice(2);
const { check, finish } = failureList();
const size = (file) => statSync(join(site, file)).size;
const whole = ((size("zantor.wasm") + size("zantor.data")) / 1e6).toFixed(1);

const browser = await launchChromium();
try {
  for (const precompressed of [false, true]) {
    const how = precompressed ? "precompressed" : "raw";
    const server = await serveSite(site, { precompressed });
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: 20, downloadThroughput: 1_000_000, uploadThroughput: -1 });
    await page.goto(server.origin + "/index.html", { waitUntil: "load" });
    await page.mouse.click(400, 300);
    const seen = [];
    for (const began = Date.now(); Date.now() - began < 20000; await wait(50)) {
      const now = await page.evaluate(() =>
        document.getElementById("loading").hidden ? null : document.getElementById("loading-what").textContent);
      if (now === null) break;
      if (seen.at(-1) !== now) seen.push(now);
    }
    const progress = seen.map((text) => text.match(/^loading: ([\d.]+) of ([\d.]+) MB$/)).filter(Boolean);
    check(progress.length >= 2 && progress.every((m) => m[2] === whole) &&
          progress.every((m, i) => i === 0 || Number(m[1]) >= Number(progress[i - 1][1])),
          `${how}: the loading screen read ${JSON.stringify(seen)}`);
    check(await canvasDrawnWithin(page, 5000) >= 0, `${how}: no frame after loading`);
    check(await page.evaluate(() => document.getElementById("failed").hidden), `${how}: the page failed`);

    // A second show is made from the same files: nothing is fetched again.
    await page.keyboard.press("Escape");
    await page.waitForSelector("#end:not([hidden])", { timeout: 5000 });
    await page.click("#again");
    check(await canvasDrawnWithin(page, 5000) >= 0, `${how}: the second show drew nothing`);
    for (const file of ["zantor.js", "zantor.wasm", "zantor.data"])
      check(server.requests[file] === 1, `${how}: ${file} was asked for ${server.requests[file]} times`);
    const sent = Object.values(server.sent).reduce((a, b) => a + b, 0);
    console.log(`${how}: ${sent} bytes sent (zantor.wasm ${server.sent["zantor.wasm"]}, zantor.data ` +
                `${server.sent["zantor.data"]}, zantor.js ${server.sent["zantor.js"]}, index.html ` +
                `${server.sent["index.html"]}); progress in ${progress.length} steps, ${seen[0]} to ${seen.at(-1)}`);
    if (precompressed)
      check(server.sent["zantor.wasm"] < size("zantor.wasm") / 2, "the precompressed site was not sent compressed");
    await page.close();
    server.close();
  }
} finally {
  await browser.close();
}
finish("web page loading");
