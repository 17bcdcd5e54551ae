// The page: loading (embedded replay, ?replay=URL, file picker, drag and
// drop), playback, the timeline, hotkeys, the side panel and the deep link.
// Everything a replay brings (names, commands, bot output) goes into the
// page as text nodes only.
import css from './style.css';
import { makeCharts, uplotCss } from './charts.js';
import { EV, F, K } from './replay.js';
import { readSource } from './worker.js';
import { buildIndex, clampTick, eventsOf, fighterRow, ioAt, jumpEvent, knifeRow, observationInts, observationText, viewAt, KNIFE_STATES, PHASES } from './model.js';
import { makeRenderer, SEAT_COLOURS } from './render.js';

const SPEEDS = [0.25, 0.5, 1, 2, 4, 8, 16];
const TICKS_PER_SECOND = 20; // at 1x
const RECORD_FIELDS = ['alive', 'x', 'y', 'vx', 'vy', 'facing', 'phase', 'phase_timer', 'dir_x', 'dir_y', 'dash_cd', 'throw_cd', 'recall_cd', 'rewind_cd', 'knives_in_hand', 'mark_set', 'mark_x', 'mark_y', 'mark_timer', 'safe', 'exposed', 'kills', 'message', 'amp', 'amp_hold', 'score', 'seen_by'];

function el(tag, attrs = {}, ...kids) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const k of kids) e.append(k);
  return e;
}

export function startApp(script) {
  const style = el('style');
  style.textContent = uplotCss + '\n' + css;
  document.head.append(style);
  const ui = buildDom();
  document.body.append(ui.root);
  const app = { ui, script, model: null, bootAt: performance.now() };
  window.__viewer = app;
  wireLoading(app);
}

function buildDom() {
  const $ = {};
  $.title = el('span', { class: 'title', text: 'Replay viewer' });
  $.warn = el('span', { class: 'warn' });
  $.file = el('input', { type: 'file', accept: '.json,.gz,application/json,application/gzip', hidden: '' });
  $.openBtn = el('button', { text: 'Open replay…', title: 'Open a replay file (JSON or .json.gz)' });
  $.helpBtn = el('button', { text: '?', title: 'Hotkeys (?)' });
  const header = el('header', {}, $.title, $.warn, $.openBtn, $.file, $.helpBtn);
  $.canvas = el('canvas', { id: 'view' });
  $.stage = el('div', { id: 'stage' }, $.canvas);
  $.seats = el('table', { id: 'seats' });
  $.record = el('div', { id: 'record' });
  $.recordTitle = el('h2', { text: 'Fighter' });
  $.knives = el('div', { id: 'knives' });
  $.io = el('div', { id: 'io' });
  $.charts = el('div', { id: 'charts' });
  $.side = el('aside', {}, el('h2', { text: 'Seats' }), $.seats, $.recordTitle, $.record, $.knives, el('h2', { text: 'Bot I/O' }), $.io, el('h2', { text: 'Over time' }), $.charts);
  const main = el('main', {}, $.stage, $.side);
  const b = (text, title, id) => el('button', { text, title, id });
  $.prevEv = b('◀◀', 'Previous event ([)', 'prev-event');
  $.back = b('◀', 'One tick back (←)', 'step-back');
  $.play = b('▶ Play', 'Play / pause (space)', 'play');
  $.fwd = b('▶|', 'One tick forward (→)', 'step-forward');
  $.nextEv = b('▶▶', 'Next event (])', 'next-event');
  $.speed = el('select', { id: 'speed', title: 'Speed (- and +)' });
  for (const s of SPEEDS) $.speed.append(el('option', { value: String(s), text: `${s}x` }));
  $.speed.value = '1';
  $.tick = el('span', { class: 'tick', id: 'tick' });
  $.pov = el('span', { id: 'pov' });
  $.follow = el('select', { id: 'follow', title: 'Follow a fighter (f)' });
  $.fit = b('Fit', 'Show the whole map (z)', 'fit');
  const sep = () => el('span', { class: 'sep' });
  const row = el('div', { class: 'row' }, $.prevEv, $.back, $.play, $.fwd, $.nextEv, $.speed, $.tick, sep(), el('span', { text: 'View:' }), $.pov, sep(), el('span', { text: 'Follow:' }), $.follow, $.fit);
  $.timeline = el('canvas', { id: 'timeline', title: 'Drag to seek; marks show kills (top: killer, bottom: victim)' });
  const footer = el('footer', {}, row, $.timeline);
  $.help = el('div', { class: 'overlay', id: 'help', hidden: '' }, helpCard());
  $.message = el('div', { class: 'overlay', id: 'message', hidden: '' });
  $.start = el('div', { class: 'overlay', id: 'start' });
  $.root = el('div', { id: 'app' }, header, main, footer, $.help, $.message, $.start);
  return $;
}

function helpCard() {
  const keys = [
    ['Space', 'play / pause'], ['← →', 'one tick back / forward (Shift: 10)'], ['[ ]', 'previous / next event'],
    ['- +', 'slower / faster (0.25x to 16x)'], ['Home End', 'first / last tick'], ['1 … 8', 'select seat 0 … 7'],
    ['f', 'follow the selected fighter'], ['v', 'point of view of the selected seat'], ['a', 'all-seeing view'],
    ['z', 'show the whole map'], ['wheel, drag', 'zoom, pan'], ['click', 'select a fighter'], ['?', 'this help'], ['Esc', 'close'],
  ];
  const t = el('table');
  for (const [k, v] of keys) t.append(el('tr', {}, el('td', {}, el('kbd', { text: k })), el('td', { text: v })));
  return el('div', { class: 'card' }, el('h1', { text: 'Hotkeys' }), t,
    el('p', { class: 'note', text: 'The address keeps the moment: #t=tick&follow=seat&pov=seat.' }));
}

function showMessage(app, title, text) {
  const card = el('div', { class: 'card' }, el('h1', { text: title }), el('pre', { text }),
    el('button', { text: 'Open another replay…', onclick: () => app.ui.file.click() }),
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
    if (f) load(app, { file: f }, f.name);
    ui.file.value = '';
  });
  const over = (on) => ui.start.classList.toggle('dragover', on);
  window.addEventListener('dragover', (e) => { e.preventDefault(); over(true); });
  window.addEventListener('dragleave', () => over(false));
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    over(false);
    const f = e.dataTransfer && e.dataTransfer.files[0];
    if (f) load(app, { file: f }, f.name);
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
    load(app, { bytes }, 'embedded replay');
  } else if (url) {
    let abs;
    try {
      abs = new URL(url, location.href).href;
    } catch (e) {
      showMessage(app, 'Cannot fetch the replay', `${url}\nnot a valid address`);
      return;
    }
    load(app, { url: abs }, url);
  }
}

function makeWorker(script) {
  if (script && script.src) return new Worker(script.src);
  const text = script && script.textContent;
  if (!text) throw new Error('no script to start a worker from');
  return new Worker(URL.createObjectURL(new Blob([text], { type: 'text/javascript' })));
}

// Parses in a worker; where a worker cannot start (a page opened from disk
// with its script beside it), on this thread.
function parse(app, src) {
  return new Promise((resolve, reject) => {
    let w;
    const here = () => readSource(src).then(resolve, reject);
    try {
      w = makeWorker(app.script);
    } catch (e) {
      here();
      return;
    }
    w.onmessage = (e) => {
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
}

async function load(app, src, name) {
  const { ui } = app;
  ui.start.hidden = true;
  ui.message.hidden = true;
  ui.title.textContent = `Loading ${name} …`;
  const t0 = performance.now();
  let model;
  try {
    model = await parse(app, src);
  } catch (e) {
    ui.title.textContent = 'Replay viewer';
    showMessage(app, 'This replay cannot be shown', `${name}: ${e.message}`);
    return;
  }
  app.loadMs = performance.now() - t0;
  if (app.stop) app.stop();
  const t1 = performance.now();
  startViewer(app, model, name);
  app.startMs = performance.now() - t1;
}

function startViewer(app, model, name) {
  const { ui } = app;
  const index = buildIndex(model);
  const st = { t: 0, playing: false, speed: 1, pov: null, follow: null, selected: 0, acc: 0, last: 0, dirty: true };
  app.model = model;
  app.index = index;
  app.state = st;
  const names = model.seats.map((s) => s.name);
  ui.title.textContent = names.join(' vs ') + ` — ${model.nFrames - 1} ticks`;
  document.title = `Replay: ${names.join(' vs ')}`;
  ui.warn.textContent = model.truncated ? `Truncated replay: shown up to tick ${model.nFrames - 1}` : '';
  const renderer = makeRenderer(ui.canvas, model);
  app.renderer = renderer;

  // Seat table.
  ui.seats.replaceChildren();
  const head = el('tr', {}, ...['seat', 'score', 'kills', 'alive', 'knives', 'dash', 'throw', 'recall', 'rewind'].map((h) => el('th', { text: h })));
  ui.seats.append(el('thead', {}, head));
  const body = el('tbody');
  const cells = [];
  for (let s = 0; s < model.nSeats; s++) {
    const c = {};
    const nameCell = el('td', { class: 'name', title: `${model.seats[s].name}\n${model.seats[s].command}` }, el('span', { class: 'swatch' }), `${s} ${model.seats[s].name}`);
    nameCell.firstChild.style.background = SEAT_COLOURS[s];
    for (const k of ['score', 'kills', 'alive', 'knives', 'dash', 'throw', 'recall', 'rewind']) c[k] = el('td');
    c.row = el('tr', { class: 'seat', 'data-seat': String(s) }, nameCell, c.score, c.kills, c.alive, c.knives, c.dash, c.throw, c.recall, c.rewind);
    c.row.addEventListener('click', () => select(s));
    body.append(c.row);
    cells.push(c);
  }
  ui.seats.append(body);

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

  // Timeline: kills marked at the top in the killer's colour and at the
  // bottom in the victim's; collapse waves as thin orange lines.
  const tl = ui.timeline;
  let tlImage = null;
  function drawTimeline() {
    const dpr = window.devicePixelRatio || 1;
    const w = tl.clientWidth, h = tl.clientHeight;
    if (tl.width !== Math.round(w * dpr) || tl.height !== Math.round(h * dpr) || !tlImage) {
      tl.width = Math.round(w * dpr);
      tl.height = Math.round(h * dpr);
      tlImage = document.createElement('canvas');
      tlImage.width = tl.width;
      tlImage.height = tl.height;
      const g = tlImage.getContext('2d');
      g.scale(dpr, dpr);
      g.fillStyle = '#262a32';
      g.fillRect(0, 8, w, h - 16);
      const xOf = (t) => (t / Math.max(1, model.nFrames - 1)) * (w - 2) + 1;
      for (let t = 0; t < model.nFrames; t++)
        for (const e of eventsOf(model, t))
          if (e.kind === EV.collapse) {
            g.fillStyle = '#ff8c1a';
            g.fillRect(xOf(t), 8, 1, h - 16);
          }
      for (const k of index.kills) {
        const x = xOf(k.tick);
        g.fillStyle = SEAT_COLOURS[k.killer] ?? '#aaa';
        g.beginPath();
        g.moveTo(x - 4, 0);
        g.lineTo(x + 4, 0);
        g.lineTo(x, 8);
        g.fill();
        g.fillStyle = SEAT_COLOURS[k.victim] ?? '#aaa';
        g.beginPath();
        g.moveTo(x - 4, h);
        g.lineTo(x + 4, h);
        g.lineTo(x, h - 8);
        g.fill();
        g.fillRect(x - 0.5, 8, 1, h - 16);
      }
    }
    const c = tl.getContext('2d');
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, tl.width, tl.height);
    c.drawImage(tlImage, 0, 0);
    c.setTransform(dpr, 0, 0, dpr, 0, 0);
    const x = (st.t / Math.max(1, model.nFrames - 1)) * (w - 2) + 1;
    c.fillStyle = 'rgba(86,180,233,0.25)';
    c.fillRect(0, 8, x, h - 16);
    c.fillStyle = '#ffffff';
    c.fillRect(x - 1, 4, 2, h - 8);
  }
  const tickAt = (e) => {
    const r = tl.getBoundingClientRect();
    return clampTick(model, ((e.clientX - r.left) / Math.max(1, r.width)) * (model.nFrames - 1));
  };
  tl.onpointerdown = (e) => {
    tl.setPointerCapture(e.pointerId);
    seek(tickAt(e));
  };
  // Hovering a kill mark names it.
  const killText = (k) => `tick ${k.tick}: ${k.killer >= 0 ? `${k.killer} ${model.seats[k.killer]?.name ?? ''} killed ` : ''}${k.victim} ${model.seats[k.victim]?.name ?? ''} (${k.type})`;
  tl.onpointermove = (e) => {
    if (tl.hasPointerCapture(e.pointerId)) {
      seek(tickAt(e));
      return;
    }
    const r = tl.getBoundingClientRect();
    const perPx = (model.nFrames - 1) / Math.max(1, r.width);
    const t = tickAt(e);
    const near = index.kills.filter((k) => Math.abs(k.tick - t) <= 4 * perPx);
    tl.title = near.length ? near.map(killText).join('\n') : `tick ${t} — drag to seek; kills: top killer, bottom victim`;
  };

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

  ui.play.onclick = () => setPlaying(!st.playing);
  ui.back.onclick = () => seek(st.t - 1);
  ui.fwd.onclick = () => seek(st.t + 1);
  ui.prevEv.onclick = () => seek(jumpEvent(index, st.t, -1));
  ui.nextEv.onclick = () => seek(jumpEvent(index, st.t, +1));
  // Lists give the keys back once chosen from, and buttons once clicked with
  // the mouse, so that Space and the arrows keep driving the replay.
  ui.speed.onchange = () => {
    st.speed = Number(ui.speed.value);
    ui.speed.blur();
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
    if (st.t >= model.nFrames - 1 && st.playing) setPlaying(false);
  }
  function setPlaying(on) {
    if (on && st.t >= model.nFrames - 1) st.t = 0;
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
    cells.forEach((c, i) => c.row.classList.toggle('sel', i === s));
    st.dirty = true;
  }

  function onKey(e) {
    if (e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT') && e.key !== 'Escape') return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const k = e.key;
    let used = true;
    if (k === ' ' || k === 'k') setPlaying(!st.playing);
    else if (k === 'ArrowLeft') seek(st.t - (e.shiftKey ? 10 : 1));
    else if (k === 'ArrowRight') seek(st.t + (e.shiftKey ? 10 : 1));
    else if (k === '[') seek(jumpEvent(index, st.t, -1));
    else if (k === ']') seek(jumpEvent(index, st.t, +1));
    else if (k === '-' || k === '_') setSpeed(-1);
    else if (k === '+' || k === '=') setSpeed(+1);
    else if (k === 'Home') seek(0);
    else if (k === 'End') seek(model.nFrames - 1);
    else if (k >= '1' && k <= '8') select(Number(k) - 1);
    else if (k === 'f') setFollow(st.follow === st.selected ? null : st.selected);
    else if (k === 'v') setPov(st.pov === st.selected ? null : st.selected);
    else if (k === 'a') setPov(null);
    else if (k === 'z') { setFollow(null); renderer.fit(); st.dirty = true; }
    else if (k === '?') ui.help.hidden = !ui.help.hidden;
    else if (k === 'Escape') { ui.help.hidden = true; ui.message.hidden = true; }
    else used = false;
    if (used) e.preventDefault();
  }
  window.addEventListener('keydown', onKey);

  // Deep link: #t=…&follow=…&pov=… restores the moment.
  function readHash() {
    const h = new URLSearchParams(location.hash.slice(1));
    const seat = (v) => (v !== null && /^\d$/.test(v) && Number(v) < model.nSeats ? Number(v) : null);
    if (h.has('t')) seek(Number(h.get('t')));
    setFollow(seat(h.get('follow')));
    setPov(seat(h.get('pov')));
    if (seat(h.get('follow')) !== null) select(seat(h.get('follow')));
    else if (seat(h.get('pov')) !== null) select(seat(h.get('pov')));
  }
  let hashWritten = '';
  function writeHash() {
    let h = `t=${st.t}`;
    if (st.follow !== null) h += `&follow=${st.follow}`;
    if (st.pov !== null) h += `&pov=${st.pov}`;
    if (h !== hashWritten) {
      hashWritten = h;
      history.replaceState(null, '', `#${h}`);
    }
  }
  const onHash = () => { if (location.hash.slice(1) !== hashWritten) readHash(); };
  window.addEventListener('hashchange', onHash);

  function updatePanel() {
    const t = st.t;
    ui.tick.textContent = `tick ${t} / ${model.nFrames - 1}`;
    for (let s = 0; s < model.nSeats; s++) {
      const r = fighterRow(model, t, s), c = cells[s];
      c.score.textContent = r[F.score];
      c.kills.textContent = r[F.kills];
      c.alive.textContent = r[F.alive] ? 'yes' : 'no';
      c.knives.textContent = r[F.knives_in_hand];
      c.dash.textContent = r[F.dash_cd];
      c.throw.textContent = r[F.throw_cd];
      c.recall.textContent = r[F.recall_cd];
      c.rewind.textContent = r[F.rewind_cd] >= 1000000 ? '–' : r[F.rewind_cd];
      c.row.classList.toggle('dead', !r[F.alive]);
    }
    const s = st.selected;
    const r = fighterRow(model, t, s);
    ui.recordTitle.textContent = `Fighter ${s} — ${model.seats[s].name} at tick ${t}`;
    const rec = [];
    RECORD_FIELDS.forEach((name, i) => {
      let v = String(r[i]);
      if (name === 'phase') v = `${r[i]} ${PHASES[r[i]] ?? ''}`;
      if (name === 'seen_by') v = seenBy(r[i], model.nSeats);
      rec.push(el('span', { class: 'k', text: name }), el('span', { class: 'v', text: v }));
    });
    ui.record.replaceChildren(...rec);
    const kt = el('table');
    kt.append(el('tr', {}, ...['knife', 'state', 'x', 'y', 'range', 'age'].map((h) => el('th', { text: h }))));
    for (let k = 0; k < model.nKnives; k++) {
      const kr = knifeRow(model, t, s, k);
      kt.append(el('tr', {}, ...[k, KNIFE_STATES[kr[K.state]] ?? kr[K.state], kr[K.x], kr[K.y], kr[K.range_left], kr[K.age]].map((v) => el('td', { text: String(v) }))));
    }
    const act = model.arrays.actions.subarray((t * model.nSeats + s) * 8, (t * model.nSeats + s) * 8 + 8);
    ui.knives.replaceChildren(kt, el('div', { class: 'note', text: `action played: ${Array.from(act).join(' ')}` }));
    updateIo(t, s);
  }

  function updateIo(t, s) {
    const io = ioAt(model, t, s);
    if (!model.io) {
      ui.io.replaceChildren(el('p', { class: 'note', text: 'This replay has no bot I/O: record it with arena --replay-io (and --log-dir for standard error).' }));
      return;
    }
    if (!io) {
      ui.io.replaceChildren(el('p', { class: 'note', text: `No I/O at tick ${t} (the final state).` }));
      return;
    }
    const statusName = model.io.statusNames[io.status] ?? `status ${io.status}`;
    const good = io.status === 0;
    const kids = [
      el('div', {}, el('span', { text: `Seat ${s}, tick ${t}: ` }), el('span', { class: `status ${good ? 'good' : 'bad'}`, text: statusName }),
        el('span', { text: io.us >= 0 ? ` in ${(io.us / 1000).toFixed(2)} ms` : '' })),
      el('h3', { text: 'Answer line' }),
      el('pre', { class: 'answer', text: io.answer ?? '(none)' }),
    ];
    kids.push(el('h3', { text: 'Standard error' }));
    kids.push(io.stderr && io.stderr.length ? el('pre', { class: 'stderr', text: io.stderr.join('\n') }) : el('p', { class: 'note', text: '(nothing this tick; kept only with --log-dir)' }));
    kids.push(el('h3', { text: 'Observation sent' }));
    const text = observationText(model, observationInts(model, t, s));
    kids.push(el('pre', { class: 'obs', text: text ?? '(none sent)' }));
    ui.io.replaceChildren(...kids);
  }

  let chartsAt = 0;
  let frameId = 0;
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
        if (st.t >= model.nFrames - 1) setPlaying(false);
      }
    }
    if (!st.dirty) return;
    st.dirty = false;
    const d0 = performance.now();
    renderer.draw(st.t, { pov: st.pov, follow: st.follow, selected: st.selected });
    drawTimeline();
    updatePanel();
    if (charts && (!st.playing || now - chartsAt > 150)) {
      charts.setTick(st.t);
      chartsAt = now;
    }
    app.lastDrawMs = performance.now() - d0;
    if (app.firstDrawAt === undefined) {
      app.firstDrawAt = performance.now();
      setTimeout(() => {
        charts = makeCharts(ui.charts, model, (t) => seek(t));
        st.dirty = true;
      }, 0);
    }
    app.drawnTick = st.t;
    writeHash();
  }
  const onResize = () => {
    st.dirty = true;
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

function seenBy(mask, n) {
  const list = [];
  for (let s = 0; s < n; s++) if ((mask >> s) & 1) list.push(s);
  return list.length === n ? 'all' : list.length ? list.join(',') : 'nobody';
}
