// The page: loading (embedded replay, ?replay=URL, file picker, drag and
// drop) with progress and a cancel, playback, hotkeys and the deep link; the
// panel and the timeline live in their own modules. Everything a replay
// brings (names, commands, bot output) goes into the page as text only.
import css from './style.css';
import { makeCharts, uplotCss } from './charts.js';
import { readSource } from './worker.js';
import { buildIndex, clampTick, jumpEvent } from './model.js';
import { makeRenderer, SEAT_COLOURS } from './render.js';
import { makeDrawView } from './draw-view.js';
import { el, makePanel, outcomeText } from './panel.js';
import { makeTimeline } from './timeline.js';
import { makeTraceView } from './trace-panel.js';

const SPEEDS = [0.25, 0.5, 1, 2, 4, 8, 16];
const TICKS_PER_SECOND = 20; // at 1x
// What [ and ] jump to.
const JUMPS = [['events', 'events'], ['kills', 'kills'], ['faults', "selected seat's faults"], ['seat', "selected seat's events"]];

export function startApp(script) {
  const style = el('style');
  style.textContent = uplotCss + '\n' + css;
  document.head.append(style);
  const ui = buildDom();
  document.body.append(ui.root);
  const app = { ui, script, model: null, bootAt: performance.now(), loads: 0 };
  window.__viewer = app;
  wireLoading(app);
}

function buildDom() {
  const $ = {};
  $.title = el('span', { class: 'title', text: 'Replay viewer' });
  $.outcome = el('span', { class: 'outcome-chip', id: 'outcome' });
  $.warn = el('span', { class: 'warn' });
  $.file = el('input', { type: 'file', accept: '.json,.gz,application/json,application/gzip', hidden: '' });
  $.openBtn = el('button', { text: 'Open replay…', title: 'Open a replay file (JSON or .json.gz)' });
  $.helpBtn = el('button', { text: '?', title: 'Hotkeys and legend (?)' });
  const header = el('header', {}, $.title, $.outcome, $.warn, $.openBtn, $.file, $.helpBtn);
  $.canvas = el('canvas', { id: 'view' });
  $.banner = el('div', { id: 'banner', hidden: '' });
  $.stage = el('div', { id: 'stage' }, $.canvas, $.banner);
  $.result = el('div', { id: 'result' });
  $.seats = el('table', { id: 'seats' });
  $.seatsNote = el('div', { class: 'note', id: 'seats-note' });
  $.record = el('div', { id: 'record' });
  $.recordTitle = el('h2', { text: 'Fighter' });
  $.knives = el('div', { id: 'knives' });
  $.io = el('div', { id: 'io' });
  $.trace = el('section', { id: 'trace', hidden: '' });
  $.drawLog = el('div', { id: 'draw-log' });
  $.charts = el('div', { id: 'charts' });
  $.side = el('aside', {}, $.result, el('h2', { text: 'Seats' }), el('div', { class: 'seats-wrap' }, $.seats), $.seatsNote, $.recordTitle, $.record, $.knives, $.trace,
    el('h2', { text: 'Bot I/O' }), $.io, $.drawLog, el('h2', { text: 'Over time' }), $.charts,
    el('details', { id: 'legend' }, el('summary', { text: 'Map legend' }), legend()));
  const main = el('main', {}, $.stage, $.side);
  const b = (text, title, id) => el('button', { text, title, id });
  $.prevEv = b('◀◀', 'Previous ([)', 'prev-event');
  $.back = b('◀', 'One tick back (←)', 'step-back');
  $.play = b('▶ Play', 'Play / pause (space or k)', 'play');
  $.fwd = b('▶|', 'One tick forward (→)', 'step-forward');
  $.nextEv = b('▶▶', 'Next (])', 'next-event');
  $.jump = el('select', { id: 'jump', title: 'What [ and ] jump to (e)' });
  for (const [v, text] of JUMPS) $.jump.append(el('option', { value: v, text }));
  $.speed = el('select', { id: 'speed', title: 'Speed (- and +)' });
  for (const s of SPEEDS) $.speed.append(el('option', { value: String(s), text: `${s}x` }));
  $.speed.value = '1';
  $.tick = el('span', { class: 'tick', id: 'tick' });
  $.pov = el('span', { id: 'pov' });
  $.follow = el('select', { id: 'follow', title: 'Follow a fighter (f)' });
  $.fit = b('Fit', 'Show the whole map (z)', 'fit');
  const sep = () => el('span', { class: 'sep' });
  $.drawToggles = el('span', { id: 'draw-toggles' });
  $.drawRow = el('span', { id: 'draw-row', hidden: '' }, sep(), el('span', { text: 'Drawings:' }), $.drawToggles);
  const row = el('div', { class: 'row' }, $.prevEv, $.back, $.play, $.fwd, $.nextEv, $.jump, $.speed, $.tick, sep(), el('span', { text: 'View:' }), $.pov, sep(), el('span', { text: 'Follow:' }), $.follow, $.fit, $.drawRow);
  $.timeline = el('canvas', { id: 'timeline', title: 'Drag to seek; marks show kills (top: killer, bottom: victim)' });
  const footer = el('footer', {}, row, $.timeline);
  $.help = el('div', { class: 'overlay', id: 'help', hidden: '' }, helpCard());
  $.message = el('div', { class: 'overlay', id: 'message', hidden: '' });
  $.loading = el('div', { class: 'overlay', id: 'loading', hidden: '' });
  $.start = el('div', { class: 'overlay', id: 'start' });
  $.root = el('div', { id: 'app' }, header, main, footer, $.help, $.message, $.loading, $.start);
  return $;
}

function helpCard() {
  const keys = [
    ['Space k', 'play / pause'], ['← →', 'one tick back / forward (Shift: 10)'], ['[ ]', 'previous / next of the chosen kind'],
    ['e', 'jump to: events, kills, the selected seat\'s faults, its events'],
    ['- +', 'slower / faster (0.25x to 16x)'], ['Home End', 'first / last tick'], ['0 … 7', 'select seat 0 … 7'],
    ['f', 'follow the selected fighter'], ['v', 'point of view of the selected seat'], ['a', 'all-seeing view'],
    ['z', 'show the whole map'], ['d', 'the bots\' drawings on / off (all seats)'], ['t', 'show / hide the selected seat\'s reasoning (#trace)'],
    ['wheel, drag', 'zoom, pan'], ['click', 'select a fighter'], ['?', 'this help'], ['Esc', 'close'],
  ];
  const t = el('table');
  for (const [k, v] of keys) t.append(el('tr', {}, el('td', {}, el('kbd', { text: k })), el('td', { text: v })));
  return el('div', { class: 'card' }, el('h1', { text: 'Hotkeys' }), t,
    el('p', { class: 'note', text: 'The address keeps the moment: #t=tick&sel=seat&follow=seat&pov=seat.' }),
    el('h1', { text: 'Map legend' }), legend());
}

function legend() {
  const items = [
    ['●', '#E69F00', 'fighter in its seat colour; the dark notch is its facing; the number and bars above: seat and knives in hand'],
    ['◌', '#9aa0ad', 'dashed rim: drawn where the point of view last saw it (DELAY ticks ago)'],
    ['◯', '#ffffff', 'white and black rims: teams 0 and 1 (team mode); a double white ring: the selected fighter'],
    ['✕', '#9aa0ad', 'a cross in the seat colour: a dead fighter'],
    ['➤', '#56B4E9', 'knife in flight, its path behind and its range ahead (dotted); returning: a dotted line to its owner'],
    ['◆', '#56B4E9', 'knife on the ground'],
    ['✕', '#ff4d4d', 'knife hit'], ['○', '#ffffff', 'kick hit'], ['✶', '#ffe066', 'knives clashed'],
    ['✶', '#ff9f40', 'knocked into a wall (dazed)'], ['○', '#b07cff', 'over a pit'], ['◯', '#ffffff', 'a death, with how and by whom'],
    ['◠', '#ffffff', 'white arc: throw or dash wind-up'], ['✺', '#ff4d4d', 'jagged red ring: knocked back'],
    ['◌', '#b0f0ff', 'dotted light-blue ring: safe after a rewind'], ['◔', '#ffd700', 'gold circle: the amp zone (dashed: the amp comes back)'],
    ['■', '#9a8f80', 'wall (darker when damaged, its hit points written on it)'], ['■', '#0c0d10', 'pit'], ['■', '#3d5a35', 'grass'],
    ['▨', '#ff8c1a', 'orange hatching: the wave falls soon; an orange line on the timeline: a wave fell'],
    ['▮', '#ff4d4d', 'timeline, red: faults (late or malformed answers) per seat lane; a tall red mark: a crash'],
  ];
  const t = el('table', { class: 'legend' });
  for (const [sym, colour, text] of items) {
    const s = el('span', { class: 'sym', text: sym });
    s.style.color = colour;
    t.append(el('tr', {}, el('td', {}, s), el('td', { text })));
  }
  return t;
}

function showMessage(app, title, text) {
  const card = el('div', { class: 'card' }, el('h1', { text: title }), el('pre', { text }),
    el('button', { text: 'Open another replay…', onclick: () => app.ui.file.click() }),
    ...(app.model ? [el('button', { text: 'Back to the replay', onclick: () => { app.ui.message.hidden = true; } })] : []),
    el('span', { class: 'note', text: '  or drop a file here.' }));
  app.ui.message.replaceChildren(card);
  app.ui.message.hidden = false;
  app.ui.start.hidden = true;
}

function wireLoading(app) {
  const { ui } = app;
  ui.start.append(el('div', { class: 'card' }, el('h1', { text: 'Replay viewer' }),
    el('p', { text: 'Open a replay written by arena --replay (JSON or .json.gz): choose a file, drop it here, or add ?replay=URL to the address.' }),
    el('button', { text: 'Choose a replay…', onclick: () => ui.file.click() })));
  ui.openBtn.addEventListener('click', () => ui.file.click());
  ui.file.addEventListener('change', () => {
    const f = ui.file.files && ui.file.files[0];
    if (f) load(app, { file: f }, f.name, 'file');
    ui.file.value = '';
  });
  const over = (on) => ui.start.classList.toggle('dragover', on);
  window.addEventListener('dragover', (e) => { e.preventDefault(); over(true); });
  window.addEventListener('dragleave', () => over(false));
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    over(false);
    const f = e.dataTransfer && e.dataTransfer.files[0];
    if (f) load(app, { file: f }, f.name, 'file');
  });

  const embedded = document.getElementById('kavro-replay');
  const url = new URLSearchParams(location.search).get('replay');
  if (embedded) {
    let bytes;
    try {
      const bin = atob(embedded.textContent.trim());
      bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    } catch (e) {
      showMessage(app, 'This page cannot be opened', 'The replay inside this page is damaged (its base64 text does not decode).');
      return;
    }
    load(app, { bytes }, 'embedded replay', 'page');
  } else if (url) {
    let abs;
    try {
      abs = new URL(url, location.href).href;
    } catch (e) {
      showMessage(app, 'Cannot fetch the replay', `${url}\nnot a valid address`);
      return;
    }
    load(app, { url: abs }, url, 'address');
  }
}

function makeWorker(script) {
  if (script && script.src) return new Worker(script.src);
  const text = script && script.textContent;
  if (!text) throw new Error('no script to start a worker from');
  return new Worker(URL.createObjectURL(new Blob([text], { type: 'text/javascript' })));
}

// Parses in a worker; where a worker cannot start (a page opened from disk
// with its script beside it), on this thread. Returns the model's promise
// and a cancel that stops the reading at once.
function parse(app, src, onProgress) {
  let cancel = () => {};
  const promise = new Promise((resolve, reject) => {
    let w;
    const here = () => {
      const ctl = new AbortController();
      cancel = () => {
        ctl.abort();
        reject(new Error('cancelled'));
      };
      readSource(src, { signal: ctl.signal, onProgress }).then(resolve, reject);
    };
    try {
      w = makeWorker(app.script);
    } catch (e) {
      here();
      return;
    }
    cancel = () => {
      w.terminate();
      reject(new Error('cancelled'));
    };
    w.onmessage = (e) => {
      if (e.data.progress) {
        onProgress(e.data.progress);
        return;
      }
      w.terminate();
      if (e.data.ok) resolve(e.data.model);
      else reject(new Error(e.data.error));
    };
    w.onerror = (e) => {
      e.preventDefault();
      w.terminate();
      here();
    };
    w.postMessage(src);
  });
  return { promise, cancel: () => cancel() };
}

const mb = (n) => `${(n / 1e6).toFixed(1)} MB`;

// A new open supersedes the one still reading: that one is cancelled and its
// result, should it still arrive, is dropped. how: 'file' (picked or
// dropped: the address no longer names a replay), 'address' or 'page'.
async function load(app, src, name, how) {
  const { ui } = app;
  const gen = ++app.loads;
  if (app.cancelLoad) app.cancelLoad();
  ui.start.hidden = true;
  ui.message.hidden = true;
  const progress = el('p', { class: 'progress', text: 'starting…' });
  const job = parse(app, src, (p) => {
    if (gen === app.loads) progress.textContent = `${mb(p.bytes)} read, ${mb(p.text)} of text, ${p.frames.toLocaleString('en')} frames`;
  });
  app.cancelLoad = job.cancel;
  ui.loading.replaceChildren(el('div', { class: 'card' }, el('h1', { text: `Loading ${name}` }), progress,
    el('button', { text: 'Cancel', id: 'cancel-load', onclick: () => job.cancel() })));
  ui.loading.hidden = false;
  const t0 = performance.now();
  let model;
  try {
    model = await job.promise;
  } catch (e) {
    if (gen !== app.loads) return;
    app.cancelLoad = null;
    ui.loading.hidden = true;
    if (e.message === 'cancelled') {
      if (!app.model) ui.start.hidden = false;
      return;
    }
    showMessage(app, 'This replay cannot be shown', `${name}: ${e.message}`);
    return;
  }
  if (gen !== app.loads) return;
  app.cancelLoad = null;
  ui.loading.hidden = true;
  app.loadMs = performance.now() - t0;
  if (app.stop) app.stop();
  // The address names what is shown: a picked file has no address, and its
  // moment starts afresh.
  if (how === 'file') history.replaceState(null, '', location.pathname);
  const t1 = performance.now();
  startViewer(app, model, name);
  app.startMs = performance.now() - t1;
}

function startViewer(app, model, name) {
  const { ui } = app;
  const index = buildIndex(model);
  const last = model.nFrames - 1;
  const st = { t: 0, playing: false, speed: 1, pov: null, follow: null, selected: 0, jump: 'events', acc: 0, last: 0, dirty: true };
  app.model = model;
  app.index = index;
  app.state = st;
  const names = model.seats.map((s) => s.name);
  ui.title.textContent = names.join(' vs ') + ` — ${last} ticks`;
  ui.title.title = ui.title.textContent;
  document.title = `Replay: ${names.join(' vs ')}`;
  ui.outcome.textContent = outcomeText(model);
  ui.warn.textContent = model.limited ? `Shown up to tick ${last}: the replay holds more frames than this viewer keeps`
    : model.truncated ? `Truncated replay: shown up to tick ${last}` : '';
  const renderer = makeRenderer(ui.canvas, model);
  app.renderer = renderer;
  const panel = makePanel(ui, model, (s) => select(s));
  const timeline = makeTimeline(ui.timeline, model, index, (t) => seek(t));
  app.timeline = timeline;
  app.panel = panel;
  const trace = makeTraceView(ui.trace, model, () => { st.dirty = true; });
  app.trace = trace;
  const drawView = makeDrawView(ui, model, SEAT_COLOURS, () => { st.dirty = true; });
  app.drawView = drawView;
  ui.jump.value = st.jump;

  // View and follow controls.
  ui.pov.replaceChildren();
  const povAll = el('button', { text: 'all', title: 'All-seeing view (a)', 'data-pov': 'all' });
  povAll.addEventListener('click', () => setPov(null));
  ui.pov.append(povAll);
  const povBtns = [];
  for (let s = 0; s < model.nSeats; s++) {
    const btn = el('button', { text: String(s), title: `What seat ${s} was told (v)`, 'data-pov': String(s) });
    btn.style.color = SEAT_COLOURS[s];
    btn.addEventListener('click', () => setPov(st.pov === s ? null : s));
    ui.pov.append(btn);
    povBtns.push(btn);
  }
  ui.follow.replaceChildren(el('option', { value: '', text: 'nobody' }));
  for (let s = 0; s < model.nSeats; s++) ui.follow.append(el('option', { value: String(s), text: `${s} ${model.seats[s].name}` }));

  // Charts come after the first picture: the match is watchable sooner.
  let charts = null;
  ui.charts.replaceChildren();

  // Canvas: click selects, drag pans, wheel zooms.
  const cv = ui.canvas;
  let drag = null;
  cv.onpointerdown = (e) => {
    cv.setPointerCapture(e.pointerId);
    drag = { x: e.clientX, y: e.clientY, moved: false };
  };
  cv.onpointermove = (e) => {
    if (!drag) return;
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (Math.abs(dx) + Math.abs(dy) > 2) drag.moved = true;
    if (drag.moved) {
      cv.classList.add('dragging');
      if (st.follow !== null) setFollow(null);
      renderer.pan(dx, dy);
      drag.x = e.clientX;
      drag.y = e.clientY;
      st.dirty = true;
    }
  };
  cv.onpointerup = (e) => {
    cv.classList.remove('dragging');
    if (drag && !drag.moved) {
      const r = cv.getBoundingClientRect();
      const s = renderer.pick(e.clientX - r.left, e.clientY - r.top, st.t, st.pov);
      if (s !== null) select(s);
    }
    drag = null;
  };
  cv.onwheel = (e) => {
    e.preventDefault();
    const r = cv.getBoundingClientRect();
    renderer.zoom(Math.exp(-e.deltaY * 0.0015), e.clientX - r.left, e.clientY - r.top);
    st.dirty = true;
  };

  // The ticks [ and ] go through.
  const jumpList = () => (st.jump === 'kills' ? index.killTicks : st.jump === 'faults' ? index.faults[st.selected]
    : st.jump === 'seat' ? index.seatEvents[st.selected] : index.ticks);
  ui.play.onclick = () => setPlaying(!st.playing);
  ui.back.onclick = () => seek(st.t - 1);
  ui.fwd.onclick = () => seek(st.t + 1);
  ui.prevEv.onclick = () => seek(jumpEvent(jumpList(), st.t, -1));
  ui.nextEv.onclick = () => seek(jumpEvent(jumpList(), st.t, +1));
  // Lists give the keys back once chosen from, and buttons once clicked with
  // the mouse, so that Space and the arrows keep driving the replay.
  ui.speed.onchange = () => {
    st.speed = Number(ui.speed.value);
    ui.speed.blur();
  };
  ui.jump.onchange = () => {
    st.jump = ui.jump.value;
    ui.jump.blur();
  };
  ui.follow.onchange = () => {
    setFollow(ui.follow.value === '' ? null : Number(ui.follow.value));
    ui.follow.blur();
  };
  const blurClicked = (e) => {
    const b = e.target.closest && e.target.closest('button');
    if (b && e.detail > 0) b.blur();
  };
  document.addEventListener('click', blurClicked);
  ui.fit.onclick = () => { setFollow(null); renderer.fit(); st.dirty = true; };
  ui.helpBtn.onclick = () => { ui.help.hidden = !ui.help.hidden; };
  ui.help.onclick = () => { ui.help.hidden = true; };

  function seek(t) {
    st.t = clampTick(model, t);
    st.acc = 0;
    st.dirty = true;
    if (st.t >= last && st.playing) setPlaying(false);
  }
  function setPlaying(on) {
    if (on && st.t >= last) st.t = 0;
    st.playing = on;
    st.last = performance.now();
    st.acc = 0;
    ui.play.textContent = on ? '❚❚ Pause' : '▶ Play';
    st.dirty = true;
  }
  function setSpeed(dir) {
    const i = Math.max(0, Math.min(SPEEDS.length - 1, SPEEDS.indexOf(st.speed) + dir));
    st.speed = SPEEDS[i];
    ui.speed.value = String(st.speed);
  }
  function setPov(p) {
    st.pov = p;
    povAll.classList.toggle('on', p === null);
    povBtns.forEach((b, i) => b.classList.toggle('on', i === p));
    st.dirty = true;
  }
  function setFollow(s) {
    st.follow = s;
    ui.follow.value = s === null ? '' : String(s);
    st.dirty = true;
  }
  function select(s) {
    if (s < 0 || s >= model.nSeats) return;
    st.selected = s;
    st.dirty = true;
  }
  function cycleJump() {
    const i = JUMPS.findIndex(([v]) => v === st.jump);
    st.jump = JUMPS[(i + 1) % JUMPS.length][0];
    ui.jump.value = st.jump;
  }

  function onKey(e) {
    if (e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT') && e.key !== 'Escape') return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const k = e.key;
    let used = true;
    if (k === ' ' || k === 'k') setPlaying(!st.playing);
    else if (k === 'ArrowLeft') seek(st.t - (e.shiftKey ? 10 : 1));
    else if (k === 'ArrowRight') seek(st.t + (e.shiftKey ? 10 : 1));
    else if (k === '[') seek(jumpEvent(jumpList(), st.t, -1));
    else if (k === ']') seek(jumpEvent(jumpList(), st.t, +1));
    else if (k === 'e') cycleJump();
    else if (k === '-' || k === '_') setSpeed(-1);
    else if (k === '+' || k === '=') setSpeed(+1);
    else if (k === 'Home') seek(0);
    else if (k === 'End') seek(last);
    else if (k >= '0' && k <= '7' && k.length === 1) select(Number(k));
    else if (k === 'f') setFollow(st.follow === st.selected ? null : st.selected);
    else if (k === 'v') setPov(st.pov === st.selected ? null : st.selected);
    else if (k === 'a') setPov(null);
    else if (k === 't') trace.toggle();
    else if (k === 'z') { setFollow(null); renderer.fit(); st.dirty = true; }
    else if (k === 'd') drawView.setAll();
    else if (k === '?') ui.help.hidden = !ui.help.hidden;
    else if (k === 'Escape') { ui.help.hidden = true; if (app.model) ui.message.hidden = true; }
    else used = false;
    if (used) e.preventDefault();
  }
  window.addEventListener('keydown', onKey);

  // Deep link: #t=…&sel=…&follow=…&pov=… restores the moment.
  function readHash() {
    const h = new URLSearchParams(location.hash.slice(1));
    const seat = (v) => (v !== null && /^\d$/.test(v) && Number(v) < model.nSeats ? Number(v) : null);
    if (h.has('t')) seek(Number(h.get('t')));
    setFollow(seat(h.get('follow')));
    setPov(seat(h.get('pov')));
    const sel = seat(h.get('sel')) ?? seat(h.get('follow')) ?? seat(h.get('pov'));
    if (sel !== null) select(sel);
  }
  let hashWritten = '';
  function writeHash() {
    let h = `t=${st.t}&sel=${st.selected}`;
    if (st.follow !== null) h += `&follow=${st.follow}`;
    if (st.pov !== null) h += `&pov=${st.pov}`;
    if (h !== hashWritten) {
      hashWritten = h;
      history.replaceState(null, '', `${location.pathname}${location.search}#${h}`);
    }
  }
  const onHash = () => { if (location.hash.slice(1) !== hashWritten) readHash(); };
  window.addEventListener('hashchange', onHash);

  // The result over the map at the last tick.
  function updateBanner() {
    const show = st.t === last;
    if (show && ui.banner.hidden) {
      ui.banner.replaceChildren(el('div', { class: 'big', text: outcomeText(model) }), ...Array.from(ui.result.querySelectorAll('.fault')).map((f) => el('div', { class: 'fault', text: f.textContent })));
    }
    ui.banner.hidden = !show;
  }

  let chartsAt = 0, ioAt = 0;
  let frameId = 0;
  let failed = false;
  function frame(now) {
    frameId = requestAnimationFrame(frame);
    if (st.playing) {
      st.acc += ((now - st.last) / 1000) * TICKS_PER_SECOND * st.speed;
      st.last = now;
      const step = Math.floor(st.acc);
      if (step > 0) {
        st.acc -= step;
        st.t = clampTick(model, st.t + step);
        st.dirty = true;
        if (st.t >= last) setPlaying(false);
      }
    }
    if (!st.dirty || failed) return;
    st.dirty = false;
    const d0 = performance.now();
    try {
      const drawn = drawView.overlay(st.t, st.pov), reasoning = trace.overlay(st.t, st.selected, st.pov);
      // The bots' drawings, then the selected seat's reasoning over them.
      const overlay = drawn || reasoning ? (g) => { if (drawn) drawn(g.ctx, g.toScreen, g.scale); if (reasoning) reasoning(g); } : null;
      renderer.draw(st.t, { pov: st.pov, follow: st.follow, selected: st.selected, overlay });
      timeline.draw(st.t, trace.marks(st.selected, st.pov));
      ui.tick.textContent = `tick ${st.t} / ${last}`;
      // While playing, the I/O inspector follows a few times a second: it
      // is read when paused, and rebuilding it every tick slows playback.
      const io = !st.playing || now - ioAt > 200;
      if (io) ioAt = now;
      panel.update(st.t, st.selected, st.pov, io);
      if (io) {
        trace.update(st.t, st.selected, st.pov);
        drawView.updateLog(st.t, st.selected, st.pov);
      }
      updateBanner();
    } catch (e) {
      // A replay that passed the checks and still cannot be drawn: one
      // message, not an error on every frame.
      failed = true;
      setPlaying(false);
      showMessage(app, 'This replay cannot be drawn', `${name}: ${e && e.message ? e.message : e}`);
      return;
    }
    if (charts && (!st.playing || now - chartsAt > 150)) {
      charts.setTick(st.t);
      chartsAt = now;
    }
    app.lastDrawMs = performance.now() - d0;
    if (app.firstDrawAt === undefined || app.firstDrawFor !== model) {
      app.firstDrawAt = performance.now();
      app.firstDrawFor = model;
      setTimeout(() => {
        if (app.model !== model) return;
        charts = makeCharts(ui.charts, model, (t) => seek(t));
        app.charts = charts;
        st.dirty = true;
      }, 0);
    }
    app.drawnTick = st.t;
    writeHash();
  }
  const onResize = () => {
    st.dirty = true;
    timeline.invalidate();
    if (charts) charts.resize();
  };
  window.addEventListener('resize', onResize);

  app.stop = () => {
    cancelAnimationFrame(frameId);
    window.removeEventListener('keydown', onKey);
    window.removeEventListener('hashchange', onHash);
    window.removeEventListener('resize', onResize);
    document.removeEventListener('click', blurClicked);
  };
  app.seek = seek;
  select(0);
  setPov(null);
  readHash();
  frameId = requestAnimationFrame(frame);
  app.ready = true;
  document.body.dataset.ready = 'true';
}
