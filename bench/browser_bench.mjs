// vokpak_wasm_bench in headless Chromium: the wasm build's codec paths timed in a page, its CSV
// lines printed with each path named chromium_PATH (BM_pack/chromium_wasm_simd128/1048576).
//   node bench/browser_bench.mjs build/wasm/bench/vokpak_wasm_bench_web.js
// Chromium is the one on PATH, or the one VOKPAK_CHROMIUM names.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';

import { Browser, findChromium } from '../tests/web/devtools.mjs';

const program = readFileSync(process.argv[2]);
const chromium = findChromium();
if (!chromium) throw new Error('no Chromium on PATH (or set VOKPAK_CHROMIUM)');

// The page gathers what the program prints and marks its end.
const page = `<!doctype html><meta charset="utf-8"><title>vokpak_wasm_bench</title>
<script>var lines = []; var Module = { print: (line) => lines.push(line),
  onExit: (status) => { window.status_ = status; } };</script>
<script src="bench.js"></script>`;
const server = createServer((request, response) => {
  const script = request.url === '/bench.js';
  response.writeHead(200, { 'content-type': script ? 'text/javascript' : 'text/html' });
  response.end(script ? program : page);
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));

// Every function compiled by the optimising tier at once: the program's timing loop runs once
// per figure, and in the baseline code it is first compiled to it would stay, where a page's
// repeated calls are soon in optimised code.
const browser = await Browser.start(chromium, ['--js-flags=--no-wasm-dynamic-tiering']);
try {
  const tab = await browser.newPage();
  await tab.send('Page.enable');
  const loaded = tab.waitFor('Page.loadEventFired');
  await tab.send('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/` });
  await loaded;
  // The program runs in the page's own thread, so this answer waits until main has returned.
  const end = Date.now() + 600000;
  while ((await tab.evaluate('window.status_')) === undefined) {
    if (Date.now() > end) throw new Error('the benchmark did not end within 10 minutes');
    await new Promise((r) => setTimeout(r, 200));
  }
  const status = await tab.evaluate('window.status_');
  if (status !== 0) throw new Error(`the benchmark ended with status ${status}`);
  for (const line of await tab.evaluate('lines')) {
    console.log(line.replace(/^BM_(pack|unpack)\//, 'BM_$1/chromium_'));
  }
} finally {
  await browser.close();
  server.close();
}
