// The page: takes chosen or dropped files, hands each to the worker, shows its progress and,
// when it is done, the tools' statistics or words and a way to save the result.
import { modeOf, outputName, packStatistics, trailingWarning, unpackStatistics } from './words.js';

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const input = document.getElementById('files');
const drop = document.getElementById('drop');
const results = document.getElementById('results');
const list = document.getElementById('list');
const row = document.getElementById('row');
const announce = document.getElementById('announce');
const engine = document.getElementById('engine');

// The rows of the files being converted or done, by the number given to the worker.
const rows = new Map();
let nextId = 1;

const say = (text) => { announce.textContent = text; };
const formatBytes = (n) => `${n.toLocaleString('en')} ${n === 1 ? 'byte' : 'bytes'}`;

function add(file) {
  const mode = modeOf(file.name);
  const name = outputName(file.name, mode);
  const id = nextId++;
  const li = row.content.firstElementChild.cloneNode(true);
  li.querySelector('.name').textContent = file.name;
  const verb = mode === 'pack' ? 'Packing' : 'Restoring';
  li.querySelector('.what').textContent = `${verb} ${formatBytes(file.size)} into ${name}`;
  const bar = li.querySelector('progress');
  bar.max = Math.max(file.size, 1);
  bar.setAttribute('aria-label', `${verb} ${file.name}`);
  list.append(li);
  results.hidden = false;
  rows.set(id, { li, bar, file, mode, name, url: null });
  worker.postMessage({ id, file, mode });
}

function finish(entry, { blob, bytesRead, bytesWritten }) {
  const { li, bar, file, mode, name } = entry;
  bar.value = bar.max;
  const lines = mode === 'pack' ? packStatistics(bytesRead)
                                : unpackStatistics(bytesRead, bytesWritten);
  const statistics = li.querySelector('.statistics');
  statistics.textContent = lines.join('\n');
  statistics.hidden = false;
  const warning = mode === 'pack' ? trailingWarning(file.name, bytesRead) : null;
  if (warning) show(li, warning);
  const done = mode === 'pack' ? 'Packed' : 'Restored';
  li.querySelector('.what').textContent = `${done} into ${name}, ${formatBytes(blob.size)}`;
  entry.blob = blob;
  const save = li.querySelector('.save');
  save.textContent = `Save ${name}`;
  save.hidden = false;
  save.addEventListener('click', () => saveResult(entry));
  li.dataset.state = 'done';
  say(`${file.name}: ${done.toLowerCase()} into ${name}. ${lines.at(-1)}`);
}

function fail(entry, message) {
  const { li, bar, file } = entry;
  bar.hidden = true;
  li.querySelector('.what').textContent = 'Not converted';
  show(li, message);
  li.dataset.state = 'failed';
  say(message);
}

function show(li, text) {
  const message = li.querySelector('.message');
  message.textContent = text;
  message.hidden = false;
}

// The result is written straight to the file the user names where the browser lets a page
// write files (the File System Access API), and downloaded as a Blob elsewhere.
async function saveResult(entry) {
  const { li, name, blob } = entry;
  if (typeof window.showSaveFilePicker === 'function') {
    try {
      const handle = await window.showSaveFilePicker({ suggestedName: name });
      await blob.stream().pipeTo(await handle.createWritable());
      say(`${name} saved`);
      li.dataset.saved = 'true';
    } catch (error) {
      // A dialog closed without a choice is no failure.
      if (error.name !== 'AbortError') show(li, `${name}: ${error.message}`);
    }
    return;
  }
  entry.url ??= URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = entry.url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  li.dataset.saved = 'true';
}

worker.onmessage = ({ data }) => {
  if (data.type === 'ready') {
    engine.textContent = `vokpak ${data.version}, WebAssembly codec path ${data.codecPath}`;
    input.disabled = false;
    document.body.dataset.ready = 'true';
    return;
  }
  const entry = rows.get(data.id);
  if (!entry) return;
  if (data.type === 'progress') entry.bar.value = data.bytesRead;
  else if (data.type === 'done') finish(entry, data);
  else if (data.type === 'failed') fail(entry, data.message);
};

worker.onerror = (event) => {
  engine.textContent = `The library could not be loaded: ${event.message ?? 'unknown error'}`;
};

input.addEventListener('change', () => {
  for (const file of input.files) add(file);
  input.value = '';
});

drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  for (const file of event.dataTransfer.files) add(file);
});

document.getElementById('clear').addEventListener('click', () => {
  for (const entry of rows.values()) if (entry.url) URL.revokeObjectURL(entry.url);
  rows.clear();
  list.replaceChildren();
  results.hidden = true;
  input.focus();
});
