// The side panel: the result, the seat table (in a point of view, what that
// seat had been told), the selected fighter's record and knives, and the
// I/O inspector with the observation and the action by field name. Text
// from the replay goes in as text nodes only.
import { F, K } from './replay.js';
import { faultsUpTo, fighterRow, ioAt, knifeRow, observationInts, observationText, toldAt, KNIFE_STATES, PHASES } from './model.js';
import { SEAT_COLOURS, TEAM_COLOURS } from './render.js';

export const RECORD_FIELDS = ['alive', 'x', 'y', 'vx', 'vy', 'facing', 'phase', 'phase_timer', 'dir_x', 'dir_y', 'dash_cd', 'throw_cd', 'recall_cd', 'rewind_cd', 'knives_in_hand', 'mark_set', 'mark_x', 'mark_y', 'mark_timer', 'safe', 'exposed', 'kills', 'message', 'amp', 'amp_hold', 'score', 'seen_by'];
// The observation as sent: the fighter's wire slots (with `visible`), the
// knife slots, the amp and the walls.
export const WIRE_FIELDS = ['alive', 'visible', ...RECORD_FIELDS.slice(1, 25)];
export const KNIFE_FIELDS = ['state', 'x', 'y', 'dir_x', 'dir_y', 'range_left', 'recall_delay', 'age'];
export const ACTION_FIELDS = ['move_x', 'move_y', 'kind', 'dir_x', 'dir_y', 'skill', 'knife', 'message'];

export function el(tag, attrs = {}, ...kids) {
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

// The result in one line: who won, or why nobody did.
export function outcomeText(model) {
  const o = model.outcome;
  if (!o) return model.truncated ? 'no result: the replay ends early' : 'no result recorded';
  if (o.interrupted) return `interrupted after ${o.ticks} ticks`;
  if (o.winner === -1) return `draw after ${o.ticks} ticks`;
  if (o.winner < 0) return `not decided after ${o.ticks} ticks`;
  if (o.teamMode) {
    const members = model.seats.filter((s) => s.team === o.winner).map((s) => s.seat);
    return `team ${o.winner} wins (seats ${members.join(', ')}) after ${o.ticks} ticks`;
  }
  const s = model.seats[o.winner];
  return `seat ${o.winner}${s ? ' ' + s.name : ''} wins after ${o.ticks} ticks`;
}

// A seat's faults over the whole match, or '' without any.
export function faultText(model, s) {
  const o = model.outcome && model.outcome.seats[s];
  if (!o) return '';
  const parts = [];
  if (o.timeouts) parts.push(`${o.timeouts} timeout${o.timeouts === 1 ? '' : 's'}`);
  if (o.malformed) parts.push(`${o.malformed} malformed`);
  if (o.crashed) parts.push(`crashed at tick ${o.crashTick}${o.crashReason ? ` (${o.crashReason})` : ''}`);
  return parts.join(', ');
}

// Text changed only when it differs: during playback most cells stay the
// same, and every change costs the page a layout.
function put(node, text) {
  if (node.textContent !== text) node.textContent = text;
}
function putTitle(node, text) {
  if (node.title !== text) node.title = text;
}

export function makePanel(ui, model, onSelect) {
  const N = model.nSeats;
  const teams = model.outcome ? model.outcome.teamMode : model.settings.MODE === 2;

  // Result and faults, above the seats.
  const faulty = model.seats.map((s) => faultText(model, s.seat)).map((f, s) => (f ? `seat ${s} ${model.seats[s].name}: ${f}` : '')).filter(Boolean);
  ui.result.replaceChildren(el('div', { class: 'outcome', text: `Result: ${outcomeText(model)}` }),
    ...faulty.map((f) => el('div', { class: 'fault', text: f })));

  // Seat table; in team mode grouped by team.
  // Cooldowns beyond dash and throw are in the fighter's record below.
  const cols = ['seat', ...(teams ? ['team'] : []), 'score', 'kills', 'alive', 'knives', 'dash', 'throw', 'faults'];
  ui.seats.replaceChildren(el('thead', {}, el('tr', {}, ...cols.map((h) => el('th', { text: h })))));
  const body = el('tbody');
  const cells = [];
  const order = model.seats.map((s) => s.seat);
  if (teams) order.sort((a, b) => model.seats[a].team - model.seats[b].team || a - b);
  let lastTeam = null;
  for (const s of order) {
    const seat = model.seats[s];
    if (teams && seat.team !== lastTeam) {
      lastTeam = seat.team;
      const sw = el('span', { class: 'swatch team' });
      sw.style.background = TEAM_COLOURS[seat.team & 1];
      body.append(el('tr', { class: 'team-row' }, el('td', { colspan: String(cols.length) }, sw, `team ${seat.team}`)));
    }
    const c = {};
    const sw = el('span', { class: 'swatch' });
    sw.style.background = SEAT_COLOURS[s];
    const nameCell = el('td', { class: 'name', title: `${seat.name}\n${seat.command}` }, sw, el('span', { class: 'label', text: `${s} ${seat.name}` }));
    for (const k of cols.slice(1)) c[k] = el('td', { class: k });
    c.row = el('tr', { class: 'seat', 'data-seat': String(s) }, nameCell, ...cols.slice(1).map((k) => c[k]));
    c.row.addEventListener('click', () => onSelect(s));
    if (teams) c.team.textContent = String(seat.team);
    body.append(c.row);
    cells[s] = c;
  }
  ui.seats.append(body);

  // Seat table and record at tick t, in point of view pov (null: all).
  // The record's cells, made once and then only updated.
  const recK = [], recV = [];
  RECORD_FIELDS.forEach((name) => {
    recK.push(el('span', { class: 'k', text: name }));
    recV.push(el('span', { class: 'v' }));
  });
  ui.record.replaceChildren(...RECORD_FIELDS.flatMap((_, i) => [recK[i], recV[i]]));

  // Seat table and record at tick t, in point of view pov (null: all); the
  // I/O inspector unless io is false (it is left as it was).
  function update(t, sel, pov, io = true) {
    const told = toldAt(model, t, pov);
    put(ui.seatsNote, pov === null ? '' : `as seat ${pov} was told at tick ${t} (others from tick ${told.find((v) => v.seat !== pov)?.frame ?? t}; ? = not seen)`);
    for (let s = 0; s < N; s++) {
      const v = told[s], c = cells[s];
      const r = fighterRow(model, v.frame, s);
      const val = (x) => (v.known ? String(x) : '?');
      put(c.score, val(r[F.score]));
      put(c.kills, val(r[F.kills]));
      put(c.alive, v.alive ? 'yes' : 'no');
      put(c.knives, val(r[F.knives_in_hand]));
      put(c.dash, val(r[F.dash_cd]));
      put(c.throw, val(r[F.throw_cd]));
      const f = faultsUpTo(model, t, s);
      const parts = [];
      if (f.late) parts.push(`${f.late} late`);
      if (f.malformed) parts.push(`${f.malformed} bad`);
      if (!model.io && f.totals && (f.totals.timeouts || f.totals.malformed)) parts.push(`${f.totals.timeouts + f.totals.malformed} in all`);
      if (f.crashed) parts.push('crashed');
      put(c.faults, parts.join(', ') || '–');
      c.faults.classList.toggle('bad', parts.length > 0);
      putTitle(c.faults, faultText(model, s) || 'no faults');
      c.row.classList.toggle('dead', !v.alive);
      c.row.classList.toggle('sel', s === sel);
    }
    const v = told[sel];
    const r = fighterRow(model, v.frame, sel);
    put(ui.recordTitle, `Fighter ${sel} — ${model.seats[sel].name} at tick ${t}` + (v.frame !== t ? ` (as told: tick ${v.frame})` : ''));
    RECORD_FIELDS.forEach((name, i) => {
      let text = v.known || name === 'alive' ? String(r[i]) : '?';
      let title = text;
      if (v.known && name === 'phase') {
        text = PHASES[r[i]] ?? String(r[i]);
        title = `${r[i]} ${text}`;
      }
      if (v.known && name === 'seen_by') text = title = seenBy(r[i], N);
      put(recV[i], text);
      putTitle(recV[i], title);
    });
    const kt = el('table');
    kt.append(el('tr', {}, ...['knife', 'state', 'x', 'y', 'range', 'age'].map((h) => el('th', { text: h }))));
    for (let k = 0; k < model.nKnives; k++) {
      const kr = knifeRow(model, v.frame, sel, k);
      const hidden = !v.known && kr[K.state] === 0;
      const cellsK = hidden ? [k, '?', '?', '?', '?', '?'] : [k, KNIFE_STATES[kr[K.state]] ?? kr[K.state], kr[K.x], kr[K.y], kr[K.range_left], kr[K.age]];
      kt.append(el('tr', {}, ...cellsK.map((x) => el('td', { text: String(x) }))));
    }
    const kids = [kt];
    if (pov === null || pov === sel) {
      const act = model.arrays.actions.subarray((t * N + sel) * 8, (t * N + sel) * 8 + 8);
      kids.push(el('div', { class: 'note', text: `action played: ${Array.from(act).join(' ')}` }));
    }
    ui.knives.replaceChildren(...kids);
    if (io) updateIo(t, sel);
  }

  // The observation by field stays open or closed as the user left it.
  let fieldsOpen = false;
  // Replays older than the stderr_kept flag: any line at all tells.
  const anyStderr = model.io ? model.io.stderrKept || model.io.frames.some((row) => row && row.some((e) => e.stderr && e.stderr.length)) : false;

  function updateIo(t, s) {
    if (!model.io) {
      ui.io.replaceChildren(el('p', { class: 'note', text: 'This replay has no bot I/O: record it with arena --replay-io (and --log-dir for standard error).' }));
      return;
    }
    const io = ioAt(model, t, s);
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
    const prevIo = t > 0 ? ioAt(model, t - 1, s) : null;
    const now = parseAction(io.answer), before = prevIo ? parseAction(prevIo.answer) : null;
    if (now) kids.push(fieldTable('action', [['action', ACTION_FIELDS, now, before]]));
    kids.push(el('h3', { text: 'Standard error' }));
    kids.push(io.stderr && io.stderr.length ? el('pre', { class: 'stderr', text: io.stderr.join('\n') })
      : el('p', { class: 'note', text: anyStderr ? '(nothing this tick)' : '(none recorded: keep it with arena --log-dir)' }));
    kids.push(el('h3', { text: 'Observation sent' }));
    const ints = observationInts(model, t, s);
    kids.push(el('pre', { class: 'obs', text: observationText(model, ints) ?? '(none sent)' }));
    if (ints) {
      const rows = () => observationRows(model, ints, t > 0 ? observationInts(model, t - 1, s) : null);
      // Built only while open: a thousand cells a frame would slow playback.
      const d = el('details', { class: 'obs-fields', ...(fieldsOpen ? { open: '' } : {}) }, el('summary', { text: 'By field (orange: changed since the previous tick)' }));
      if (fieldsOpen) d.append(fieldTable('obs', rows()));
      d.addEventListener('toggle', () => {
        if (fieldsOpen === d.open) return;
        fieldsOpen = d.open;
        if (fieldsOpen) d.append(fieldTable('obs', rows()));
      });
      kids.push(d);
    }
    ui.io.replaceChildren(...kids);
  }

  return { update };
}

function parseAction(line) {
  if (typeof line !== 'string') return null;
  const parts = line.trim().split(/\s+/);
  if (parts.length !== 8 || !parts.every((p) => /^-?\d+$/.test(p))) return null;
  return parts.map(Number);
}

// The observation's integers in named rows, with the previous tick's for
// the changes: [label, names, values, previous values].
export function observationRows(model, ints, prev) {
  const rows = [];
  let at = 0;
  const take = (label, names, n = names.length) => {
    rows.push([label, names.slice(0, n), ints.slice(at, at + n), prev ? prev.slice(at, at + n) : null]);
    at += n;
  };
  take('tick', ['tick']);
  for (let s = 0; s < model.nSeats; s++) take(`fighter ${s}`, WIRE_FIELDS);
  for (let s = 0; s < model.nSeats; s++) for (let k = 0; k < model.nKnives; k++) take(`knife ${s}.${k}`, KNIFE_FIELDS);
  take('amp', ['present', 'next_tick']);
  const walls = Math.max(0, ints.length - at - 1);
  take('walls', ['count', ...Array.from({ length: walls }, (_, i) => `hp ${i}`)]);
  return rows;
}

function fieldTable(cls, rows) {
  const t = el('table', { class: `fields ${cls}` });
  for (const [label, names, vals, prev] of rows) {
    const cells = names.map((n, i) => {
      const changed = prev && prev[i] !== vals[i];
      return el('span', { class: changed ? 'f changed' : 'f', title: changed ? `was ${prev[i]}` : '' }, el('span', { class: 'fk', text: n }), el('span', { class: 'fv', text: String(vals[i]) }));
    });
    t.append(el('tr', {}, el('th', { text: label }), el('td', {}, ...cells)));
  }
  return t;
}

function seenBy(mask, n) {
  const list = [];
  for (let s = 0; s < n; s++) if ((mask >> s) & 1) list.push(s);
  return list.length === n ? 'all' : list.length ? list.join(',') : 'nobody';
}
