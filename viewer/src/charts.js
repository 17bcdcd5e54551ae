// Charts over the whole match (uPlot): score and alive count per tick, and
// each seat's response time per tick when the replay carries I/O, on a log
// scale (a slow first answer must not flatten the rest) with the time limit
// and the missed answers drawn. A line marks the current tick; a click on a
// chart seeks there.
import uPlot from 'uplot';
import uplotCss from 'uplot/dist/uPlot.min.css';
import { F, IO } from './replay.js';
import { aliveCount, fighter } from './model.js';
import { SEAT_COLOURS } from './render.js';

export { uplotCss };

export function makeCharts(host, model, onSeek) {
  const T = model.nFrames, N = model.nSeats;
  const xs = new Float64Array(T);
  for (let t = 0; t < T; t++) xs[t] = t;
  let current = 0;
  const marker = {
    hooks: {
      draw: (u) => {
        const x = u.valToPos(current, 'x', true);
        const c = u.ctx;
        c.save();
        c.strokeStyle = '#ffffff';
        c.lineWidth = 1.5 * devicePixelRatio;
        c.beginPath();
        c.moveTo(x, u.bbox.top);
        c.lineTo(x, u.bbox.top + u.bbox.height);
        c.stroke();
        c.restore();
      },
    },
  };
  const seek = {
    hooks: {
      ready: (u) => {
        u.over.addEventListener('click', () => {
          if (u.cursor.idx !== null && u.cursor.idx !== undefined) onSeek(u.cursor.idx);
        });
      },
    },
  };
  const width = () => Math.max(200, host.clientWidth - 8);
  const axis = { stroke: '#aab', grid: { stroke: '#2c3038' }, ticks: { stroke: '#2c3038' } };
  // The y axis as wide as its longest label.
  const ySize = (u, values) => (values ? Math.max(36, 14 + 7 * Math.max(...values.map((v) => String(v).length))) : 40);
  const axes = [axis, { ...axis, size: ySize }];
  const seatSeries = (label) => model.seats.map((s, i) => ({ label: `${i}`, stroke: SEAT_COLOURS[i], width: 1.5, value: (u, v) => (v === null || Number.isNaN(v) ? '–' : label(v)) }));
  const charts = [];

  function add(title, series, data, extra = {}) {
    const box = document.createElement('div');
    box.className = 'chart';
    const h = document.createElement('h3');
    h.textContent = title;
    box.append(h);
    host.append(box);
    const u = new uPlot({ width: width(), height: extra.height ?? 120, series: [{ label: 'tick' }, ...series], axes: extra.axes ?? axes, legend: { show: true, live: false }, cursor: { drag: { x: false, y: false } }, plugins: [marker, seek], scales: { x: { time: false }, ...(extra.scales ?? {}) } }, data, box);
    u.kavroTitle = title;
    charts.push(u);
  }

  const scores = [];
  for (let s = 0; s < N; s++) {
    const a = new Float64Array(T);
    for (let t = 0; t < T; t++) a[t] = fighter(model, t, s, F.score);
    scores.push(a);
  }
  add('Score', seatSeries((v) => v.toFixed(0)), [xs, ...scores]);
  const alive = new Float64Array(T);
  for (let t = 0; t < T; t++) alive[t] = aliveCount(model, t);
  add('Fighters alive', [{ label: 'alive', stroke: '#ddd', width: 1.5 }], [xs, alive]);
  if (model.io) {
    const FLOOR = 0.001; // ms: the log scale has no zero
    const resp = [];
    let top = 1;
    for (let s = 0; s < N; s++) {
      const a = new Array(T);
      for (let t = 0; t < T; t++) {
        const v = model.arrays.resp[t * N + s];
        a[t] = Number.isNaN(v) ? null : Math.max(FLOOR, v);
        if (a[t] !== null) top = Math.max(top, a[t]);
      }
      resp.push(a);
    }
    // The bottom of the scale under nearly all answers (a stray zero must
    // not stretch it down).
    const all = resp.flat().filter((v) => v !== null).sort((a, b) => a - b);
    const low = all.length ? Math.max(FLOOR, all[Math.floor(all.length * 0.01)] / 2) : FLOOR;
    const limit = model.limits && model.limits.answer;
    if (limit) top = Math.max(top, limit);
    // Missed answers (late or malformed, any seat) as red points on the
    // top edge; the timeline's lanes tell the seats apart.
    const missed = new Array(T).fill(null);
    for (let t = 0; t < T; t++)
      for (let s = 0; s < N; s++) {
        const v = model.arrays.status[t * N + s];
        if (v === IO.late || v === IO.malformed) missed[t] = top;
      }
    const series = seatSeries((v) => v.toFixed(2));
    const data = [xs, ...resp];
    if (limit) {
      series.push({ label: `limit`, stroke: '#ff4d4d', dash: [6, 4], width: 1, points: { show: false }, value: () => `${limit} ms` });
      data.push(new Array(T).fill(limit));
    }
    series.push({ label: 'missed', stroke: '#ff4d4d', width: 0, paths: () => null, points: { show: true, size: 7, fill: '#ff4d4d', stroke: '#ff4d4d' }, value: (u, v) => (v === null ? '–' : 'yes') });
    data.push(missed);
    // One labelled line per power of ten.
    const decades = (u, i, min, max) => {
      const out = [];
      for (let e = Math.floor(Math.log10(min)); e <= Math.ceil(Math.log10(max)); e++) if (10 ** e >= min && 10 ** e <= max) out.push(Number((10 ** e).toPrecision(1)));
      return out;
    };
    const logAxes = [axis, { ...axis, size: ySize, label: 'ms', labelSize: 14, space: 12, splits: decades, values: (u, vals) => vals.map((v) => (v == null ? '' : String(v))) }];
    add(`Response time (ms, log scale; ${limit ? `limit ${limit} ms` : 'limit not recorded'}; dots: missed answers)`, series, data,
      { height: 150, axes: logAxes, scales: { y: { distr: 3, log: 10, range: () => [low, top * 1.5] } } });
  } else {
    const p = document.createElement('p');
    p.className = 'note';
    p.textContent = 'Response times per tick: record the match with arena --replay-io.';
    host.append(p);
  }

  return {
    charts,
    setTick(t) {
      current = t;
      for (const u of charts) u.redraw(false, false);
    },
    resize() {
      for (const u of charts) u.setSize({ width: width(), height: 120 });
    },
  };
}
