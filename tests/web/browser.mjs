// What the page's test and its pacing bench share: Debian's Chromium driven
// by puppeteer-core (which downloads no browser), a server of the site on
// 127.0.0.1, and a PNG reader for the screenshots.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { join, normalize, extname } from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { inflateSync } from "node:zlib";
import puppeteer from "puppeteer-core";

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream" };

// Serves the folder's own files; anything else is 404. With `precompressed`,
// a file with a .gz copy beside it is sent as that copy (Content-Encoding:
// gzip) to a browser that accepts it, as a static host set up so would.
// `requests` and `sent` count each path's requests and the bytes sent for it.
export function serveSite(folder, { precompressed = false } = {}) {
  const requests = {}, sent = {};
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "");
    try {
      if (path.includes("..")) throw new Error("outside");
      const headers = { "Content-Type": types[extname(path)] ?? "application/octet-stream" };
      let body = null;
      if (precompressed && /\bgzip\b/.test(request.headers["accept-encoding"] ?? "")) {
        try {
          body = await readFile(join(folder, path + ".gz"));
          headers["Content-Encoding"] = "gzip";
        } catch {}
      }
      body = body ?? await readFile(join(folder, path));
      requests[path] = (requests[path] ?? 0) + 1;
      sent[path] = (sent[path] ?? 0) + (request.method === "HEAD" ? 0 : body.length);
      response.writeHead(200, { ...headers, "Content-Length": body.length });
      response.end(request.method === "HEAD" ? undefined : body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close(), requests, sent });
    });
  });
}

// Headless, WebGL on SwiftShader, with nothing that reaches for the network.
export async function launchChromium() {
  const profile = mkdtempSync(join(tmpdir(), "zantor-chromium-"));
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    args: ["--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-quic",
           "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--disable-background-timer-throttling", "--disable-renderer-backgrounding"],
  });
  // The profile goes once the browser has quit (it writes there until then).
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  };
  return browser;
}

// 8-bit RGB or RGBA, not interlaced: what Chromium's screenshots are.
export function decodePng(bytes) {
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const colourType = bytes[25];
  if (bytes[24] !== 8 || (colourType !== 2 && colourType !== 6) || bytes[28] !== 0)
    throw new Error("unexpected PNG kind");
  const channels = colourType === 6 ? 4 : 3;
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    if (type === "IDAT") chunks.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const data = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = data[y * (stride + 1)];
    const line = data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let p = line[x];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = p & 0xff;
    }
  }
  // Always RGBA out.
  const pixels = Buffer.alloc(width * height * 4, 0xff);
  for (let i = 0, o = 0; i < rows.length; i += channels, o += 4) rows.copy(pixels, o, i, i + 3);
  return { width, height, pixels };
}

// A pause of `ms` milliseconds.
export const wait = (ms) => new Promise((done) => setTimeout(done, ms));

// Milliseconds until the page's canvas shows anything but black, or -1 when
// `limit` milliseconds pass first.
export async function canvasDrawnWithin(page, limit) {
  const began = Date.now();
  while (Date.now() - began < limit) {
    let shot;
    try {
      shot = decodePng(await (await page.$("#canvas")).screenshot({ type: "png" }));
    } catch (error) {
      // The page gives each show a fresh canvas: the one found may be replaced before its picture is taken.
      if (!/detached|not visible|No node/i.test(String(error))) throw error;
      await wait(50);
      continue;
    }
    if (shot.pixels.some((v, i) => i % 4 !== 3 && v > 0)) return Date.now() - began;
  }
  return -1;
}

// A test's failures: `check(ok, what)` notes one; `finish(name)` prints them
// and exits 1, or says the test passed.
export function failureList() {
  const failures = [];
  return {
    check: (ok, what) => { if (!ok) failures.push(what); },
    finish: (name) => {
      if (failures.length > 0) {
        for (const failure of failures) console.error("FAIL: " + failure);
        process.exit(1);
      }
      console.log(`${name}: passed`);
    },
  };
}
