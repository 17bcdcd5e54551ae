// Charts over the whole match (uPlot): score and alive count per tick, and
// each seat's response time per tick when the replay carries I/O. A line
// marks the current tick; a click on a chart seeks there.
import uPlot from 'uplot';
import uplotCss from 'uplot/dist/uPlot.min.css';
import { F } from './replay.js';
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
  const axes = [
    { stroke: '#aab', grid: { stroke: '#2c3038' }, ticks: { stroke: '#2c3038' } },
    { stroke: '#aab', grid: { stroke: '#2c3038' }, ticks: { stroke: '#2c3038' }, size: 44 },
  ];
  const seatSeries = (label) => model.seats.map((s, i) => ({ label: `${i}`, stroke: SEAT_COLOURS[i], width: 1.5, value: (u, v) => (v === null || Number.isNaN(v) ? '–' : label(v)) }));
  const charts = [];

  function add(title, series, data) {
    const box = document.createElement('div');
    box.className = 'chart';
    const h = document.createElement('h3');
    h.textContent = title;
    box.append(h);
    host.append(box);
    const u = new uPlot({ width: width(), height: 120, series: [{ label: 'tick' }, ...series], axes, legend: { show: true, live: false }, cursor: { drag: { x: false, y: false } }, plugins: [marker, seek], scales: { x: { time: false } } }, data, box);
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
    const resp = [];
    for (let s = 0; s < N; s++) {
      const a = new Array(T);
      for (let t = 0; t < T; t++) {
        const v = model.arrays.resp[t * N + s];
        a[t] = Number.isNaN(v) ? null : v;
      }
      resp.push(a);
    }
    add('Response time (ms)', seatSeries((v) => v.toFixed(2)), [xs, ...resp]);
  } else {
    const p = document.createElement('p');
    p.className = 'note';
    p.textContent = 'Response times per tick: record the match with arena --replay-io.';
    host.append(p);
  }

  return {
    setTick(t) {
      current = t;
      for (const u of charts) u.redraw(false, false);
    },
    resize() {
      for (const u of charts) u.setSize({ width: width(), height: 120 });
    },
  };
}
