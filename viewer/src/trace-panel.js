// The reasoning of the selected seat at the tick, from its #trace record: the
// panel section (what was decided, the chosen and runner-up candidates'
// terms side by side, every candidate, the other seats believed, observed
// and true, a legend), the map overlay and the timeline marks where the
// budget cut candidates. A seat's record is its own knowledge: shown in the
// all-seeing view or in that seat's point of view, never in another's.
// Everything from the record goes into the page as text only.
import { F } from './replay.js';
import { fighter } from './model.js';
import { el } from './panel.js';
import { SEAT_COLOURS } from './render.js';
import { parseTrace, ratingColour, ratingRange, RATING_STOPS } from './trace.js';
import { drawTrace, CHOSEN_HALO, OBSERVED, PICKED_HALO } from './trace-draw.js';

export const CUT_MARK = '#c678dd';
const ACTION = ['move_x', 'move_y', 'kind', 'dir_x', 'dir_y', 'skill', 'knife', 'message'];

// Whether seat sel's record may be shown in point of view pov.
export const traceShown = (sel, pov) => pov === null || pov === undefined || pov === sel;

// The frame a record's beliefs are held against: its own tick (a record
// finished late is filed under the next tick), else the tick it is under.
export function truthTick(model, rec, t) {
  return Math.abs(rec.tick - t) <= 1 && rec.tick < model.nFrames ? rec.tick : t;
}

export function makeTraceView(section, model, onChange) {
  const N = model.nSeats;
  const lines = model.traces ? model.traces.lines : new Map();
  const cut = model.arrays.traceCut;
  const st = { on: true, picked: -1, pickedKey: -1 };
  // Per seat, the ticks whose record says the budget cut candidates.
  const cutTicks = Array.from({ length: N }, () => []);
  if (cut) for (let t = 0; t < model.nFrames; t++) for (let s = 0; s < N; s++) if (cut[t * N + s] > 0) cutTicks[s].push(t);
  const any = lines.size > 0;
  section.hidden = !any;

  // The parsed record of one seat and tick, the last one kept.
  let cache = { key: -2, rec: null, notes: [] };
  function recordAt(t, s) {
    const key = t * N + s;
    if (cache.key !== key) {
      const line = lines.get(key);
      cache = line === undefined ? { key, rec: null, notes: [], none: true } : { key, ...parseTrace(line) };
      const more = model.traces ? model.traces.extra.get(key) : 0;
      if (more) cache.notes = [...cache.notes, `${more} further #trace line${more === 1 ? '' : 's'} of this tick ignored`];
      if (cache.rec && (cache.rec.tick !== t || cache.rec.seat !== s))
        cache.notes = [...cache.notes, `the record says tick ${cache.rec.tick}, seat ${cache.rec.seat}; it is filed under tick ${t}, seat ${s}${cache.rec.seat === s && Math.abs(cache.rec.tick - t) === 1 ? ` (true positions from tick ${cache.rec.tick})` : ''}`];
    }
    return cache;
  }

  function picked(t, s) {
    return st.pickedKey === t * N + s ? st.picked : -1;
  }

  // The drawing for renderer.draw, or null.
  function overlay(t, sel, pov) {
    if (!any || !st.on || !traceShown(sel, pov)) return null;
    const { rec } = recordAt(t, sel);
    if (!rec) return null;
    // The truth is what the seat did not know: only in the all-seeing view.
    const u = truthTick(model, rec, t);
    const truth = pov === null || pov === undefined ? Array.from({ length: N }, (_, s) => ({ seat: s, x: fighter(model, u, s, F.x), y: fighter(model, u, s, F.y), alive: fighter(model, u, s, F.alive) !== 0 })) : null;
    return (g) => drawTrace(g, rec, { picked: picked(t, sel), truth, colours: SEAT_COLOURS });
  }

  function marks(sel, pov) {
    if (!any || !st.on || !traceShown(sel, pov)) return null;
    return { ticks: cutTicks[sel], colour: CUT_MARK };
  }

  function toggle() {
    st.on = !st.on;
    shownKey = '';
    onChange();
  }

  // The section: a fixed frame whose parts change only when what they show
  // changes; the candidate rows are kept and their text replaced, since
  // building and laying out a list of 60 rows on every step costs most.
  // Made at the first update: the overlay and the marks need no page.
  let box, title, msg, top, bottom, list, listPart;
  const rows = [];
  // What a press on a row refers to.
  let listOf = { key: -1, rated: new Set() };
  function frame() {
    box = el('input', { type: 'checkbox', id: 'trace-on', title: 'Show the reasoning on the map and the timeline (t)' });
    box.addEventListener('change', () => {
      box.blur();
      if (box.checked !== st.on) toggle();
    });
    title = el('span');
    msg = el('div');
    top = el('div');
    bottom = el('div');
    list = el('table', { class: 'trace-cands', id: 'trace-cands' }, el('tr', {}, ...['#', 'src', 'action', 'rating'].map((h) => el('th', { text: h }))));
    listPart = el('div', { hidden: '' }, el('h3', { text: 'Candidates (press a rated one to pick its path)' }), el('div', { class: 'trace-scroll' }, list));
    section.replaceChildren(el('h2', {}, el('label', {}, box, title)), msg, top, listPart, bottom);
    list.addEventListener('click', (e) => {
      const tr = e.target.closest && e.target.closest('tr[data-cand]');
      const i = tr ? Number(tr.dataset.cand) : -1;
      if (!listOf.rated.has(i)) return;
      st.picked = st.pickedKey === listOf.key && st.picked === i ? -1 : i;
      st.pickedKey = listOf.key;
      onChange();
    });
  }

  let shownKey = '';
  function update(t, sel, pov) {
    if (!any) return;
    const key = `${t},${sel},${pov},${st.on},${picked(t, sel)}`;
    if (key === shownKey) return;
    shownKey = key;
    if (!box) frame();
    box.checked = st.on;
    title.textContent = ` Reasoning of seat ${sel} at tick ${t}`;
    const notes = [];
    let rec = null;
    if (!traceShown(sel, pov)) {
      notes.push(el('p', { class: 'note', text: `Seat ${sel}'s reasoning is its own knowledge: shown in the all-seeing view or in seat ${sel}'s point of view.` }));
    } else if (!st.on) {
      notes.push(el('p', { class: 'note', text: 'Hidden (t shows it).' }));
    } else {
      const got = recordAt(t, sel);
      rec = got.rec;
      if (got.none) notes.push(el('p', { class: 'note', text: `No #trace record of seat ${sel} at tick ${t}.` }));
      for (const n of got.notes) notes.push(el('div', { class: 'fault', text: `trace: ${n}` }));
    }
    msg.replaceChildren(...notes);
    top.replaceChildren(...(rec ? summaryParts(rec) : []));
    listPart.hidden = !rec;
    fillList(rec, t, sel);
    bottom.replaceChildren(...(rec ? seatParts(rec, t, pov) : []));
  }

  function summaryParts(rec) {
    const out = [];
    const rated = rec.cands.filter((c) => c && c.rated).length;
    const cutN = rec.cands.filter((c) => c && !c.rated).length;
    const ch = rec.chosen >= 0 ? rec.cands[rec.chosen] : null;
    const ru = rec.runnerUp >= 0 ? rec.cands[rec.runnerUp] : null;
    const parts = [];
    if (rec.us !== null) parts.push(`decided in ${(rec.us / 1000).toFixed(2)} ms`);
    const bad = rec.cands.length - rated - cutN;
    parts.push(`${rec.cands.length} candidates: ${rated} rated, ${cutN} cut${bad ? `, ${bad} malformed` : ''}`);
    if (rec.cut !== null) parts.push(`budget cut ${rec.cut}`);
    parts.push(ch ? `chosen #${ch.i} ${ch.src}` : `chosen elsewhere${rec.why ? `: ${rec.why}` : ''}`);
    out.push(el('div', { class: 'trace-summary', text: parts.join(' · ') }));
    if (rec.answer) out.push(el('div', { class: 'note', text: `answer: ${rec.answer.join(' ')}` }));

    // The chosen and the runner-up side by side, term by term.
    if (ch || ru) {
      const fmt = (v) => (v === null || v === undefined ? '–' : fmtNum(v));
      const tbl = el('table', { class: 'trace-terms', id: 'trace-terms' });
      tbl.append(el('tr', {}, el('th', { text: 'term' }), el('th', { text: ch ? `chosen #${ch.i}` : 'chosen' }), el('th', { text: ru ? `runner-up #${ru.i}` : 'runner-up' }), el('th', { text: 'difference' })));
      const val = (c, k) => (c && c.t ? c.t[k] : null);
      rec.terms.forEach((name, k) => {
        const a = val(ch, k), b = val(ru, k);
        tbl.append(termRow(name, fmt(a), fmt(b), a !== null && b !== null ? a - b : null));
      });
      const ra = ch && ch.rated ? ch.r : null, rb = ru ? ru.r : null;
      tbl.append(termRow('total', fmt(ra), fmt(rb), ra !== null && rb !== null ? ra - rb : null, 'total'));
      out.push(tbl);
    }
    return out;
  }

  // Every candidate, one kept row each.
  function fillList(rec, t, sel) {
    const cands = rec ? rec.cands.filter(Boolean) : [];
    listOf = { key: t * N + sel, rated: new Set(cands.filter((c) => c.rated).map((c) => c.i)) };
    const range = rec && ratingRange(rec);
    const pk = picked(t, sel);
    while (rows.length < cands.length) {
      const r = { sw: el('span', { class: 'swatch' }), n: el('td'), src: el('td'), act: el('td', { class: 'act' }), rating: el('span') };
      r.tr = el('tr', {}, r.n, r.src, r.act, el('td', {}, r.sw, r.rating));
      list.append(r.tr);
      rows.push(r);
    }
    rows.forEach((r, k) => {
      const c = cands[k];
      r.tr.hidden = !c;
      if (!c) return;
      const cls = ['cand', c.i === rec.chosen ? 'chosen' : '', c.i === rec.runnerUp ? 'runner-up' : '', c.i === pk ? 'picked' : '', c.rated ? '' : 'unrated'].filter(Boolean).join(' ');
      if (r.tr.className !== cls) r.tr.className = cls;
      r.tr.dataset.cand = String(c.i);
      put(r.n, `${c.i}${c.i === rec.chosen ? ' ★' : c.i === rec.runnerUp ? ' ②' : ''}`);
      put(r.src, c.src);
      put(r.act, c.a.join(' '));
      put(r.rating, c.rated ? `${fmtNum(c.r)}${c.died ? ' ✕' : ''}` : 'cut');
      const tip = `${ACTION.map((n, i) => `${n}=${c.a[i]}`).join(' ')}${c.died ? '\ndied in the play-out' : ''}`;
      if (r.tr.title !== tip) r.tr.title = tip;
      r.sw.classList.toggle('cut', !c.rated);
      r.sw.style.background = c.rated ? ratingColour(c.r, range[0], range[1]) : '';
    });
  }

  function seatParts(rec, t, pov) {
    const out = [];
    const range = ratingRange(rec);
    // The other seats: believed, observed and (all-seeing) true.
    const all = pov === null || pov === undefined;
    const seats = el('table', { class: 'trace-seats', id: 'trace-seats' });
    seats.append(el('tr', {}, ...['seat', 'believed', 'observed', ...(all ? ['true', 'off by'] : [])].map((h) => el('th', { text: h }))));
    const obs = new Map(rec.observed.map((o) => [o.seat, o]));
    for (const b of rec.believed) {
      const o = obs.get(b.seat);
      const sw = el('span', { class: 'swatch' });
      sw.style.background = SEAT_COLOURS[b.seat];
      const cells = [el('td', {}, sw, String(b.seat)), el('td', { text: at(b.x, b.y, b.alive) }),
        el('td', { text: o ? (o.visible ? at(o.x, o.y, o.alive) : o.alive ? 'not seen' : 'dead') : '–' })];
      if (all && b.seat < N) {
        const u = truthTick(model, rec, t);
        const tx = fighter(model, u, b.seat, F.x), ty = fighter(model, u, b.seat, F.y), alive = fighter(model, u, b.seat, F.alive) !== 0;
        cells.push(el('td', { text: at(tx, ty, alive) }), el('td', { text: alive && b.alive ? String(Math.round(Math.hypot(b.x - tx, b.y - ty))) : '–' }));
      }
      seats.append(el('tr', {}, ...cells));
    }
    if (rec.believed.length) out.push(el('h3', { text: all ? 'Other seats: believed, observed, true' : 'Other seats: believed, observed (true: all-seeing view)' }), seats);
    out.push(legend(range, all));
    return out;
  }

  return { overlay, marks, update, toggle, recordAt, get on() { return st.on; } };
}

function put(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function termRow(name, a, b, diff, cls) {
  const d = el('td', { text: diff === null ? '–' : (diff > 0 ? '+' : '') + fmtNum(diff) });
  if (diff) d.className = diff > 0 ? 'up' : 'down';
  return el('tr', cls ? { class: cls } : {}, el('td', { text: name }), el('td', { text: a }), el('td', { text: b }), d);
}

function at(x, y, alive) {
  return `${Math.round(x)}, ${Math.round(y)}${alive ? '' : ' dead'}`;
}

function fmtNum(v) {
  return Number.isInteger(v) ? String(v) : v.toFixed(2);
}

function legend(range, all) {
  const grad = el('span', { class: 'trace-grad' });
  grad.style.background = `linear-gradient(to right, ${RATING_STOPS.join(', ')})`;
  const sym = (text, colour) => {
    const s = el('span', { class: 'sym', text });
    s.style.color = colour;
    return s;
  };
  const rows = [
    [el('span', { text: range ? fmtNum(range[0]) : '' }), grad, el('span', { text: range ? fmtNum(range[1]) : '' }), ' path by rating, worst to best (dashed, ✕: died)'],
    [sym('━', CHOSEN_HALO), ' white halo: the chosen candidate; ', sym('━', PICKED_HALO), ' cyan: the one picked in the list'],
    [sym('◇', '#ffffff'), ' believed (seat colour) · ', sym('◌', OBSERVED), ' observed · ', ...(all ? [sym('+', '#ffffff'), ' true, dotted to the belief'] : ['true: all-seeing view'])],
    [sym('▮', CUT_MARK), ' timeline: the budget cut candidates'],
  ];
  return el('div', { class: 'trace-legend' }, ...rows.map((r) => el('div', {}, ...r)));
}
