// The reasoning overlay on the map: each rated candidate's simulated path in
// the colour of its rating (best on top), the chosen one and the one picked
// in the list with a halo, and the other seats where the bot believed them,
// where its observation showed them and (all-seeing view) where they were.
import { ratingColour, ratingRange } from './trace.js';

export const CHOSEN_HALO = '#ffffff', PICKED_HALO = '#00e5ff', OBSERVED = '#c8ccd4', TRUE_MARK = '#ffffff';

// g: { ctx, toScreen, scale, bodyR }; show: { picked, truth: [{ seat, x, y,
// alive }] or null, colours: seat colours }.
export function drawTrace(g, rec, show) {
  const { ctx, toScreen } = g;
  const range = ratingRange(rec);
  const rated = rec.cands.filter((c) => c && c.rated && c.path.length >= 4);
  // Worst first, so that the better paths lie on top; then the chosen and
  // the picked one above all.
  rated.sort((a, b) => a.r - b.r || b.i - a.i);
  const late = (c) => c.i === rec.chosen || c.i === show.picked;
  for (const c of rated) if (!late(c)) path(c, null);
  for (const c of rated) if (c.i === rec.chosen && c.i !== show.picked) path(c, CHOSEN_HALO);
  for (const c of rated) if (c.i === show.picked) path(c, PICKED_HALO);

  function path(c, halo) {
    const colour = ratingColour(c.r, range[0], range[1]);
    const pts = [];
    for (let k = 0; k + 1 < c.path.length; k += 2) pts.push(toScreen(c.path[k], c.path[k + 1]));
    const line = () => {
      ctx.beginPath();
      pts.forEach(([x, y], k) => (k ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      ctx.stroke();
    };
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    if (halo) {
      ctx.strokeStyle = '#111';
      ctx.lineWidth = 9;
      line();
      ctx.strokeStyle = halo;
      ctx.lineWidth = 7;
      line();
    }
    ctx.strokeStyle = colour;
    ctx.lineWidth = halo ? 3.5 : 2.5;
    if (c.died) ctx.setLineDash([6, 4]);
    line();
    ctx.setLineDash([]);
    // The end of the play-out: a dot, or a cross where it died.
    const [ex, ey] = pts[pts.length - 1];
    ctx.fillStyle = colour;
    ctx.strokeStyle = colour;
    if (c.died) {
      ctx.lineWidth = 2.5;
      ctx.beginPath();
      ctx.moveTo(ex - 5, ey - 5);
      ctx.lineTo(ex + 5, ey + 5);
      ctx.moveTo(ex + 5, ey - 5);
      ctx.lineTo(ex - 5, ey + 5);
      ctx.stroke();
    } else {
      ctx.beginPath();
      ctx.arc(ex, ey, halo ? 4.5 : 3.5, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.lineCap = 'butt';
  }

  // The other seats: observed (dashed grey ring), believed (diamond in the
  // seat's colour, a cross inside when believed dead), true (white plus),
  // with a thin line from the belief to the truth.
  const r = Math.max(7, g.bodyR * g.scale * 1.35);
  for (const o of rec.observed) {
    if (!o.visible || o.seat === rec.seat) continue;
    const [x, y] = toScreen(o.x, o.y);
    ctx.strokeStyle = OBSERVED;
    ctx.lineWidth = 1.5;
    ctx.setLineDash([3, 3]);
    ctx.beginPath();
    ctx.arc(x, y, r, 0, Math.PI * 2);
    ctx.stroke();
    ctx.setLineDash([]);
  }
  const truth = new Map((show.truth || []).map((v) => [v.seat, v]));
  for (const b of rec.believed) {
    if (b.seat === rec.seat) continue;
    const colour = show.colours[b.seat] ?? '#ffffff';
    const [x, y] = toScreen(b.x, b.y);
    const tv = truth.get(b.seat);
    if (tv) {
      const [tx, ty] = toScreen(tv.x, tv.y);
      ctx.strokeStyle = colour;
      ctx.globalAlpha = 0.8;
      ctx.lineWidth = 1;
      ctx.setLineDash([2, 3]);
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(tx, ty);
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.globalAlpha = 1;
    }
    ctx.beginPath();
    ctx.moveTo(x, y - r);
    ctx.lineTo(x + r, y);
    ctx.lineTo(x, y + r);
    ctx.lineTo(x - r, y);
    ctx.closePath();
    ctx.strokeStyle = '#111';
    ctx.lineWidth = 4;
    ctx.stroke();
    ctx.strokeStyle = colour;
    ctx.lineWidth = 2;
    ctx.stroke();
    if (!b.alive) {
      ctx.beginPath();
      ctx.moveTo(x - r / 3, y - r / 3);
      ctx.lineTo(x + r / 3, y + r / 3);
      ctx.moveTo(x + r / 3, y - r / 3);
      ctx.lineTo(x - r / 3, y + r / 3);
      ctx.stroke();
    }
  }
  // The truth only where there is a belief to hold it against.
  const believed = new Set(rec.believed.map((b) => b.seat));
  for (const v of show.truth || []) {
    if (v.seat === rec.seat || !v.alive || !believed.has(v.seat)) continue;
    const [x, y] = toScreen(v.x, v.y);
    ctx.lineWidth = 4;
    ctx.strokeStyle = '#111';
    plus(x, y, 6);
    ctx.lineWidth = 2;
    ctx.strokeStyle = TRUE_MARK;
    plus(x, y, 6);
  }
  function plus(x, y, a) {
    ctx.beginPath();
    ctx.moveTo(x - a, y);
    ctx.lineTo(x + a, y);
    ctx.moveTo(x, y - a);
    ctx.lineTo(x, y + a);
    ctx.stroke();
  }
}
