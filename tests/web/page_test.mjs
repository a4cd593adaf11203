// The page in a real browser: headless Chromium opens it from a server on 127.0.0.1, files are
// chosen through its file input, and each result, saved by pressing Enter on its Save button,
// is held to the packed layout (and the shipped sample to its committed checksum); a 100 MiB
// file is packed while the memory of the page's process is watched; a screenshot of the
// finished page is written to OUTPUT_DIR/page.png.
//
//   node page_test.mjs WEB_DIR SAMPLES_DIR OUTPUT_DIR
//
// Exit status 77 (a skip) when no Chromium is found (VOKPAK_CHROMIUM names one elsewhere).
import assert from 'node:assert/strict';
import { createHash, randomFillSync } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

import { Browser, findChromium } from './devtools.mjs';
import { BLOCK, RECORD, packBytes, unpackBytes } from './layout.mjs';

const [webDir, samplesDir, outputDir] = process.argv.slice(2).map((p) => resolve(p));
const chromium = findChromium();
if (!chromium) {
  console.log('skipped: no Chromium on PATH (install Debian\'s chromium, or set VOKPAK_CHROMIUM)');
  process.exit(77);
}
assert.ok(existsSync(join(webDir, 'vokpak', 'index.js')),
          `${webDir}/vokpak/ is missing: the wasm preset's build puts the package there`);

const MiB = 1 << 20;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const random = (n) => randomFillSync(new Uint8Array(n));

// The static server of the page: the files of WEB_DIR, nothing outside it.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
                '.css': 'text/css', '.png': 'image/png', '.json': 'application/json' };
function serve(root) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root + sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

async function waitUntil(page, expression, what, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  while (!(await page.evaluate(expression))) {
    if (Date.now() > end) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A new page at `url`, where `picker` is what showSaveFilePicker is: 'none' (a browser without
// the File System Access API: results are downloaded as Blobs) or 'private' (it hands out a file
// of the origin's private file system, which the test reads back, as a user's choice would be).
async function open(browser, url, picker) {
  const page = await browser.newPage();
  page.errors = [];
  page.listen('Runtime.exceptionThrown', (e) => page.errors.push(e.exceptionDetails));
  await page.send('Page.enable');
  await page.send('Runtime.enable');
  await page.send('Emulation.setDeviceMetricsOverride',
                  { width: 820, height: 640, deviceScaleFactor: 1, mobile: false });
  const pickers = {
    none: 'Object.defineProperty(window, "showSaveFilePicker", { value: undefined });',
    private: `window.showSaveFilePicker = async ({ suggestedName }) =>
                (await navigator.storage.getDirectory())
                  .getFileHandle(suggestedName, { create: true });`,
  };
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: pickers[picker] });
  const loaded = page.waitFor('Page.loadEventFired');
  await page.send('Page.navigate', { url });
  await loaded;
  await waitUntil(page, 'document.body.dataset.ready === "true"', 'the library in the worker');
  return page;
}

// Chooses `paths` through the page's file input (the one of the dialog `chooser` names, or the
// input itself), or drops them on the page's box when `chooser` is 'drop', and returns the rows
// of their results once every one is done.
async function choose(page, paths, chooser = null) {
  const before = await page.evaluate('document.querySelectorAll("#list > li").length');
  if (chooser === 'drop') {
    const { x, y } = await page.evaluate(`(() => {
      const box = document.getElementById("drop").getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    })()`);
    const data = { items: [], files: paths, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await page.send('Input.dispatchDragEvent', { type, x, y, data });
    }
  } else if (chooser) {
    await page.send('DOM.setFileInputFiles',
                    { backendNodeId: chooser.backendNodeId, files: paths });
  } else {
    const { root } = await page.send('DOM.getDocument');
    const { nodeId } = await page.send('DOM.querySelector',
                                       { nodeId: root.nodeId, selector: '#files' });
    await page.send('DOM.setFileInputFiles', { nodeId, files: paths });
  }
  const count = before + paths.length;
  await waitUntil(page, `[...document.querySelectorAll("#list > li")]
                           .filter((li) => li.dataset.state).length === ${count}`,
                  `the results of ${paths.length} files`, 180);
  // Each row as it is seen: the text of what is shown, null for what is not.
  return page.evaluate(`[...document.querySelectorAll("#list > li")].slice(${before}).map((li) => {
    const shown = (selector) => {
      const element = li.querySelector(selector);
      return element.checkVisibility() ? element.textContent : null;
    };
    const bar = li.querySelector("progress");
    return { state: li.dataset.state, statistics: shown(".statistics"), message: shown(".message"),
             save: shown(".save"), complete: bar.checkVisibility() && bar.value === bar.max };
  })`);
}

async function press(page, key, code, keyCode, text) {
  await page.send('Input.dispatchKeyEvent',
                  { type: 'keyDown', key, code, windowsVirtualKeyCode: keyCode, text });
  await page.send('Input.dispatchKeyEvent',
                  { type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode });
}

// Saves the result of row `index` as a user at the keyboard does: its Save button focused, Enter.
async function pressSave(page, index) {
  await page.evaluate(`document.querySelectorAll("#list > li")[${index}]
                         .querySelector(".save").focus()`);
  await press(page, 'Enter', 'Enter', 13, '\r');
}

// The bytes of the Blob download that pressing Save on row `index` starts, and its name.
async function download(browser, page, dir, index) {
  // Both awaited before the key is pressed: the two events can come in one read of the pipe.
  const begun = browser.session.waitFor('Browser.downloadWillBegin');
  const ended = browser.session.waitFor('Browser.downloadProgress',
                                        (p) => p.state !== 'inProgress');
  await pressSave(page, index);
  const { guid, suggestedFilename } = await begun;
  const end = await ended;
  assert.deepEqual([end.guid, end.state], [guid, 'completed'],
                   `the download of ${suggestedFilename}`);
  return { name: suggestedFilename, bytes: readFileSync(join(dir, guid)) };
}

// The renderer processes of the browser, with the processor time each has used so far.
async function renderers(browser) {
  const { processInfo } = await browser.command('SystemInfo.getProcessInfo');
  return new Map(processInfo.filter((p) => p.type === 'renderer').map((p) => [p.id, p.cpuTime]));
}
// A process's resident memory now and at its peak, in bytes.
function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]) * 1024;
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}
// Sets the peak to the memory now, where the system lets a process's owner do so.
function resetPeak(pid) {
  try {
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    return true;
  } catch {
    return false;
  }
}

const work = mkdtempSync(join(tmpdir(), 'vokpak-page-'));
const files = join(work, 'files');
const downloads = join(work, 'downloads');
mkdirSync(files);
mkdirSync(downloads);
mkdirSync(outputDir, { recursive: true });
const fixture = (name, bytes) => {
  writeFileSync(join(files, name), bytes);
  return join(files, name);
};

const server = await serve(webDir);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await Browser.start(chromium);
try {
  await browser.command('Browser.setDownloadBehavior',
                        { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });

  // Where the browser has no File System Access API, every result is a Blob download.
  const page = await open(browser, url, 'none');
  const { version } = JSON.parse(readFileSync(join(webDir, 'vokpak', 'package.json')));
  assert.equal(await page.evaluate('document.getElementById("engine").textContent'),
               `vokpak ${version}, WebAssembly codec path wasm_simd128`);

  // The first Tab of a fresh page reaches the file input, and Space opens its dialog.
  await press(page, 'Tab', 'Tab', 9, '');
  assert.equal(await page.evaluate('document.activeElement.id'), 'files');
  await page.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const opened = page.waitFor('Page.fileChooserOpened');
  await press(page, ' ', 'Space', 32, ' ');
  const chooser = await opened;
  assert.equal(chooser.mode, 'selectMultiple');

  const sample = readFileSync(join(samplesDir, 'level1.obj'));
  const [sampleChecksum] = readFileSync(join(samplesDir, 'level1.zvk.sha256'), 'utf8').split(' ');
  const tail = random(5 * RECORD + 3);
  // Blocks over more than one piece of the page's reading, which ends inside a block.
  const blocks = random(100000 * BLOCK);
  const cases = [
    { file: fixture('level1.obj', sample), name: 'level1.zvk', expected: packBytes(sample),
      checksum: sampleChecksum,
      statistics: 'Bytes Read    = 4800\nBytes Written = 3600\nCompressed by: 25%', message: null },
    { file: fixture('tail.part.obj', tail), name: 'tail.zvk', expected: packBytes(tail),
      statistics: 'Bytes Read    = 242\nBytes Written = 182\nCompressed by: 24%',
      message: 'vokpak: tail.part.obj: warning: 3 bytes after the last whole 48-byte record ' +
               'not packed' },
    { file: fixture('empty.obj', new Uint8Array(0)), name: 'empty.zvk', expected: new Uint8Array(0),
      statistics: 'Bytes Read    = 0\nBytes Written = 0\nCompressed by: 0%', message: null },
    { file: fixture('blocks.zvk', blocks), name: 'blocks.obj', expected: unpackBytes(blocks),
      statistics: 'Bytes Read    = 3600000\nBytes Written = 4800000', message: null },
    { file: fixture('broken.zvk', random(2 * BLOCK + 5)), name: null, expected: null,
      statistics: null,
      message: 'vokunpak: broken.zvk: not a packed file (its size is not a multiple of 36 bytes)' },
  ];
  const rows = await choose(page, cases.map((c) => c.file), chooser);
  assert.equal(await page.evaluate('document.getElementById("announce").textContent'),
               cases.at(-1).message, 'the status line a screen reader reads');
  for (const [index, c] of cases.entries()) {
    const row = rows[index];
    const what = c.file.slice(files.length + 1);
    assert.equal(row.statistics, c.statistics, `the statistics of ${what}`);
    assert.equal(row.message, c.message, `the words for ${what}`);
    if (!c.expected) {
      assert.deepEqual([row.state, row.save], ['failed', null], `${what} is refused`);
      continue;
    }
    assert.deepEqual([row.state, row.save, row.complete], ['done', `Save ${c.name}`, true], what);
    const { name, bytes } = await download(browser, page, downloads, index);
    assert.equal(name, c.name);
    assert.ok(Buffer.from(c.expected).equals(bytes), `the bytes of ${name} (${bytes.length})`);
    if (c.checksum) assert.equal(sha256(bytes), c.checksum, `${name}, the sample's checksum`);
  }

  // What a screen reader reads: the names of the file input, the progress bars and the buttons.
  const { nodes } = await page.send('Accessibility.getFullAXTree');
  const named = new Set(nodes.filter((n) => !n.ignored)
                           .map((n) => `${n.role?.value}: ${n.name?.value}`));
  for (const name of ['button: Choose files to pack or restore', 'progressbar: Packing level1.obj',
                      'progressbar: Restoring blocks.zvk', 'button: Save level1.zvk',
                      'button: Save blocks.obj']) {
    assert.ok(named.has(name), `${name} is in the accessibility tree`);
  }

  // A file of 100 MiB (that is not whole records) is packed in pieces: the page's process grows
  // by far less than the file while it runs.
  const big = random(100 * MiB);
  const bigFile = fixture('big.obj', big);
  const cpu = await renderers(browser);
  const pids = [...cpu.keys()];
  const before = new Map(pids.map((pid) => [pid, memory(pid).rss]));
  const reset = pids.every(resetPeak);
  const peaks = new Map(before);
  const sampler = setInterval(() => {
    for (const pid of pids) peaks.set(pid, Math.max(peaks.get(pid), memory(pid).rss));
  }, 10);
  const [bigRow] = await choose(page, [bigFile]);
  clearInterval(sampler);
  if (reset) for (const pid of pids) peaks.set(pid, Math.max(peaks.get(pid), memory(pid).peak));
  // The page's process is the renderer that did the work.
  const after = await renderers(browser);
  const used = (pid) => after.get(pid) - cpu.get(pid);
  const pid = pids.reduce((a, b) => (used(b) > used(a) ? b : a));
  const growth = peaks.get(pid) - before.get(pid);
  console.log(`packing 100 MiB, the page's process grew by ${(growth / MiB).toFixed(1)} MiB at ` +
              `its peak (${reset ? 'its peak reset and read' : 'sampled every 10 ms'})`);
  assert.equal(bigRow.statistics, `Bytes Read    = ${100 * MiB}\nBytes Written = ${75 * MiB}\n` +
               'Compressed by: 25%');
  assert.equal(bigRow.message,
               'vokpak: big.obj: warning: 16 bytes after the last whole 48-byte record not packed');
  assert.ok(growth < 0.4 * big.length,
            `the page's process grew by ${growth} bytes packing 100 MiB`);
  const { bytes } = await download(browser, page, downloads, cases.length);
  assert.ok(Buffer.from(packBytes(big)).equals(bytes), `the bytes of big.zvk (${bytes.length})`);

  const { data } = await page.send('Page.captureScreenshot',
                                   { format: 'png', captureBeyondViewport: true });
  writeFileSync(join(outputDir, 'page.png'), Buffer.from(data, 'base64'));
  assert.deepEqual(page.errors, []);

  // Where the browser has the File System Access API, the result is written to the file chosen;
  // here the file is dropped on the page.
  const written = await open(browser, url, 'private');
  const [row] = await choose(written, [cases[0].file], 'drop');
  assert.equal(row.state, 'done');
  await pressSave(written, 0);
  await waitUntil(written, 'document.querySelector("#list > li").dataset.saved === "true"',
                  'the save');
  const checksum = await written.evaluate(`(async () => {
    const directory = await navigator.storage.getDirectory();
    const file = await (await directory.getFileHandle("level1.zvk")).getFile();
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", await file.arrayBuffer()));
    return [...digest].map((b) => b.toString(16).padStart(2, "0")).join("");
  })()`);
  assert.equal(checksum, sampleChecksum, 'level1.zvk written through the File System Access API');
  assert.deepEqual(written.errors, []);
  console.log(`the page passed in ${chromium}; its screenshot is ${join(outputDir, 'page.png')}`);
} finally {
  server.close();
  rmSync(work, { recursive: true, force: true });
  await browser.close();
}
