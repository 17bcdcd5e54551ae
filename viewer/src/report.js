// Entry of the tournament report bundle: reads the data block the page
// carries and draws the standings, the charts and the match list. Every
// text from the results file goes in through textContent, never as markup.
import uPlot from 'uplot';
import uplotCss from 'uplot/dist/uPlot.min.css';
import { axisSize, byId, fmt, pct, safeHref, signed } from './report-format.js';

const css = `
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1d232a; background: #fbfbfc; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 28px 0 8px; }
.meta { color: #5b6570; margin-bottom: 12px; }
.headline { display: flex; flex-wrap: wrap; gap: 12px; margin: 12px 0; }
.card { background: #fff; border: 1px solid #dde1e6; border-radius: 6px; padding: 10px 14px; min-width: 150px; }
.card .k { color: #5b6570; font-size: 12px; }
.card .v { font-size: 18px; font-weight: 600; }
.h1 { color: #137333; } .h0 { color: #b3261e; }
table { border-collapse: collapse; background: #fff; margin-bottom: 8px; }
th, td { border: 1px solid #dde1e6; padding: 4px 8px; text-align: right; }
th { background: #f0f2f5; font-weight: 600; }
td.name, th.name { text-align: left; }
td.fault { color: #b3261e; }
.charts { display: flex; flex-wrap: wrap; gap: 16px; }
.chart { background: #fff; border: 1px solid #dde1e6; border-radius: 6px; padding: 8px; }
.scroll { max-height: 420px; overflow: auto; display: inline-block; }
.empty { color: #5b6570; font-style: italic; }
`;

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return e;
}


function table(head, rows, nameCols = 1) {
  const t = el('table');
  const tr = el('tr');
  head.forEach((h, i) => tr.append(el('th', i < nameCols ? { class: 'name' } : {}, h)));
  t.append(el('thead', {}, tr));
  const body = el('tbody');
  for (const r of rows) {
    const row = el('tr');
    r.forEach((c, i) => {
      const cell = c instanceof Node ? el('td', i < nameCols ? { class: 'name' } : {}, c)
        : el('td', i < nameCols ? { class: 'name' } : {}, c);
      row.append(cell);
    });
    body.append(row);
  }
  t.append(body);
  return t;
}

function card(key, value, cls = '') {
  return el('div', { class: 'card' }, el('div', { class: 'k' }, key), el('div', { class: `v ${cls}` }, value));
}

// Score as a cell tinted from red (0) through white (0.5) to green (1).
function scoreCell(v) {
  const td = el('span', {}, v === undefined ? '' : pct(v));
  return td;
}
function tint(td, v) {
  if (v === undefined) return;
  const a = Math.min(1, Math.abs(v - 0.5) * 2) * 0.45;
  td.style.background = v >= 0.5 ? `rgba(19,115,51,${a})` : `rgba(179,38,30,${a})`;
}

function matrix(title, keys, bots, value) {
  const t = el('table');
  const tr = el('tr', {}, el('th', { class: 'name' }, title));
  for (const b of bots) tr.append(el('th', {}, b.name));
  t.append(el('thead', {}, tr));
  const body = el('tbody');
  for (const k of keys) {
    const row = el('tr', {}, el('td', { class: 'name' }, k));
    for (const b of bots) {
      const v = value(b, k);
      const td = el('td', {}, scoreCell(v));
      tint(td, v);
      row.append(td);
    }
    body.append(row);
  }
  t.append(body);
  return t;
}


function chart(target, title, n, series, extraLines, x = { label: 'matches', unit: 'match' }, y = {}) {
  const width = Math.min(640, Math.max(360, window.innerWidth / 2 - 60));
  const opts = {
    title, width, height: 260,
    scales: { x: { time: false }, ...(y.range ? { y: { range: y.range } } : {}) },
    axes: [{ label: x.label, ...(x.incrs ? { incrs: x.incrs } : {}) }, { size: (u, values) => axisSize(values), ...(y.label ? { label: y.label } : {}) }],
    series: [{ label: x.unit }, ...series.map((s) => s.opts)],
  };
  const data = [n, ...series.map((s) => s.values)];
  for (const line of extraLines || []) {
    opts.series.push({ label: line.label, stroke: line.stroke, dash: [6, 4], width: 1, points: { show: false } });
    data.push(n.map(() => line.value));
  }
  const box = el('div', { class: 'chart' });
  target.append(box);
  const u = new uPlot(opts, data, box);
  (window.__reportCharts ||= []).push(u);
  return u;
}

function render(data) {
  const s = data.summary;
  const tl = data.timeline;
  document.title = document.title || 'Tournament';
  const root = el('main');
  root.append(el('h1', {}, document.title));
  const terms = Object.entries(s.terminations || {}).map(([k, v]) => `${k} ${v}`).join(', ');
  root.append(el('div', { class: 'meta' }, `${s.matches} matches, ${s.format}; terminations: ${terms}`));

  const h = s.headline;
  if (h) {
    const cards = el('div', { class: 'headline' });
    cards.append(card(h.label, `Elo ${signed(h.elo.elo)} ± ${fmt(h.elo.err)}`));
    cards.append(card('95% interval', `[${fmt(h.elo.lo)}, ${fmt(h.elo.hi)}]`));
    cards.append(card('LOS', pct(h.los)));
    cards.append(card('draw ratio', pct(h.draw_ratio)));
    if (h.normalized_elo) cards.append(card('normalized Elo (pairs)', `${signed(h.normalized_elo.elo)} ± ${fmt(h.normalized_elo.err)}`));
    if (h.pentanomial) cards.append(card('pairs LL LD DD/WL WD WW', h.pentanomial.join(' ')));
    if (h.sprt) {
      const st = h.sprt.state === 'H1' ? 'H1 accepted' : h.sprt.state === 'H0' ? 'H0 accepted' : 'running';
      cards.append(card(`SPRT [${h.sprt.elo0}, ${h.sprt.elo1}]`, `LLR ${fmt(h.sprt.llr, 2)} (${fmt(h.sprt.lower, 2)}, ${fmt(h.sprt.upper, 2)}) ${st}`,
        h.sprt.state === 'H1' ? 'h1' : h.sprt.state === 'H0' ? 'h0' : ''));
    }
    root.append(cards);
  }

  root.append(el('h2', {}, 'Standings'));
  const bots = s.bots || [];
  root.append(table(['bot', 'matches', 'wins', 'losses', 'draws', 'score', 'firsts', 'mean place', 'timeouts', 'malformed', 'faults'],
    bots.map((b) => {
      const faults = Object.entries(b.classes || {}).filter(([k]) => !['normal', 'timeout', 'malformed'].includes(k))
        .map(([k, v]) => `${k} ${v}`).join(', ');
      return [b.name, b.matches, b.pairwise.wins, b.pairwise.losses, b.pairwise.draws, pct(b.score), b.firsts,
        fmt(b.mean_place, 2), b.timeouts, b.malformed, faults || '–'];
    })));

  if ((s.ratings || []).length) {
    root.append(el('h2', {}, 'Ratings (Bradley-Terry on placements, 95% interval)'));
    root.append(table(['bot', 'Elo', 'low', 'high'], s.ratings.map((r) => [r.name, signed(r.elo), fmt(r.lo), fmt(r.hi)])));
  }

  if ((s.pairs || []).length) {
    root.append(el('h2', {}, 'Pairs'));
    root.append(table(['pair', '+', '−', '=', 'Elo', '± ', 'LOS', 'draws', 'nElo'],
      s.pairs.map((p) => [`${p.a} vs ${p.b}`, p.results.wins, p.results.losses, p.results.draws, signed(p.elo.elo),
        fmt(p.elo.err), pct(p.los), pct(p.draw_ratio), p.normalized_elo ? `${signed(p.normalized_elo.elo)} ± ${fmt(p.normalized_elo.err)}` : '–'])));
  }

  const charts = el('div', { class: 'charts' });
  root.append(el('h2', {}, 'Over the matches'));
  root.append(charts);

  const maps = [...new Set(bots.flatMap((b) => Object.keys(b.score_by_map || {})))].sort();
  const seats = [...new Set(bots.flatMap((b) => Object.keys(b.score_by_seat || {})))].sort((a, b) => a - b);
  root.append(el('h2', {}, 'Score per map'));
  root.append(matrix('map', maps, bots, (b, k) => b.score_by_map?.[k]));
  root.append(el('h2', {}, 'Score per seat'));
  root.append(matrix('seat', seats, bots, (b, k) => b.score_by_seat?.[k]));

  root.append(el('h2', {}, 'Matches'));
  const list = el('div', { class: 'scroll' });
  list.append(table(['id', 'map', 'seats (place)', 'ticks', 'end', 'replay'], byId(data.matches).map((m) => {
    // The viewer page first; the replay file beside it.
    const view = safeHref(m.view), raw = safeHref(m.replay);
    const cell = el('span');
    if (view) cell.append(el('a', { href: view, class: 'view' }, 'view'), ' ');
    if (raw) cell.append(el('a', { href: raw, class: 'raw' }, m.missing ? 'file (missing)' : 'file'));
    return [m.id, m.map, m.seats.map((x) => `${x.bot} (${x.place})`).join(', '), m.ticks, m.termination, view || raw ? cell : '–'];
  }), 3));
  root.append(list);
  document.body.append(root);

  if (tl && tl.n.length) {
    chart(charts, `Elo: ${tl.label}`, tl.n, [
      { opts: { label: 'Elo', stroke: '#1a73e8', width: 2 }, values: tl.elo },
      { opts: { label: '95% low', stroke: '#8ab4f8', dash: [4, 4] }, values: tl.lo },
      { opts: { label: '95% high', stroke: '#8ab4f8', dash: [4, 4] }, values: tl.hi },
    ]);
    if (tl.llr) {
      chart(charts, 'SPRT log-likelihood ratio', tl.n, [{ opts: { label: 'LLR', stroke: '#e37400', width: 2 }, values: tl.llr }],
        [{ label: 'accept H1', value: tl.bounds[1], stroke: '#137333' }, { label: 'accept H0', value: tl.bounds[0], stroke: '#b3261e' }]);
    }
  } else {
    charts.append(el('div', { class: 'empty' }, 'No single comparison to chart (a round-robin of more than two bots, or ffa without a baseline).'));
  }
}

const palette = ['#1a73e8', '#e37400', '#137333', '#b3261e', '#8430ce', '#007b83', '#c5221f', '#5f6368'];

// A tune's page: each parameter's path over the iterations as a share of
// its range, and the pair results (theta+ wins - losses per iteration).
function renderTune(t) {
  const root = el('main');
  document.title = document.title || 'Tune';
  root.append(el('h1', {}, document.title));
  const h = t.hyper;
  root.append(el('div', { class: 'meta' },
    `iteration ${t.done} of ${t.iterations}; A ${fmt(h.A, 1)}, alpha ${h.alpha}, gamma ${h.gamma}, batch ${h.batch}, seed ${h.seed}`));
  root.append(el('h2', {}, 'Parameters'));
  root.append(table(['parameter', 'start', 'theta', 'played', 'min', 'max', 'share of range'],
    t.params.map((p) => [p.name, p.start, fmt(p.theta, 2), p.played, p.min, p.max, pct((p.theta - p.min) / (p.max - p.min))])));
  const charts = el('div', { class: 'charts' });
  root.append(el('h2', {}, 'Over the iterations'));
  root.append(charts);
  document.body.append(root);
  if (t.done === 0) {
    charts.append(el('div', { class: 'empty' }, 'No iteration played yet.'));
    return;
  }
  // Whole iterations on the axis.
  const iters = { label: 'iterations', unit: 'iteration', incrs: [1, 2, 5].flatMap((m) => [1, 10, 100, 1000, 10000, 100000].map((p) => m * p)).sort((a, b) => a - b) };
  chart(charts, 'Parameters (share of their range)', t.k, t.params.map((p, i) => ({
    opts: { label: p.name, stroke: palette[i % palette.length], width: 2 }, values: t.paths[i],
  })), [], iters, { range: [0, 1] });
  chart(charts, 'Pair result of theta+ (wins - losses)', t.k, [
    { opts: { label: `mean of the last ${t.window}`, stroke: '#1a73e8', width: 2 }, values: t.result_avg },
    { opts: { label: 'mean so far', stroke: '#e37400', width: 1 }, values: t.result_mean },
  ], [{ label: 'even', value: 0, stroke: '#5f6368' }], iters);
}

const style = document.createElement('style');
style.textContent = uplotCss + css;
document.head.append(style);
try {
  const data = JSON.parse(document.getElementById('report-data').textContent);
  if (data.tune) renderTune(data.tune);
  else render(data);
  document.body.dataset.ready = '1';
} catch (e) {
  document.body.append(el('pre', {}, `The report data cannot be read: ${e && e.message ? e.message : e}`));
  document.body.dataset.ready = 'error';
}
