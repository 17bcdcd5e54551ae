// Canvas drawing of one tick: the map (cached as an image per collapse and
// wall state), knives with their paths, fighters with facing and phase, the
// amp, and recent events as short-lived markers.
import { EV, F, K } from './replay.js';
import { eventsOf, fighter, fighterRow, knivesAt, markersAt, seenIn, viewAt, waveState, KILL_TYPES, KNIFE_STATE, PHASE } from './model.js';

// Okabe-Ito, distinct under the common colour-vision deficiencies; its black
// is replaced by a light grey that stands out on the dark floor.
export const SEAT_COLOURS = ['#E69F00', '#56B4E9', '#009E73', '#F0E442', '#0072B2', '#D55E00', '#CC79A7', '#E8E8E8'];
// Team rims in team mode: white and black, apart from every seat colour.
export const TEAM_COLOURS = ['#ffffff', '#111111'];
const FLOOR = '#30343c', GRID = '#363b44', GRASS = '#3d5a35', PIT = '#0c0d10', WALL = '#9a8f80', WARN = '#ff8c1a';
const MARKER_TICKS = 24;

export function makeRenderer(canvas, model) {
  const ctx = canvas.getContext('2d');
  const W = model.map.width, H = model.map.height, cell = model.map.cell;
  // Sizes from the settings, kept positive: a hostile value must not make
  // a drawing call throw.
  const size = (v, d) => (Number.isFinite(v) && v > 0 ? Math.min(v, 1e7) : d);
  const raw = model.settings;
  const st = { ...raw, BODY_R: size(raw.BODY_R, 400), AMP_R: size(raw.AMP_R, 800), KNIFE_R: size(raw.KNIFE_R, 250), KICK_REACH: size(raw.KICK_REACH, 1700) };
  const bodyR = st.BODY_R;
  const teams = model.outcome ? model.outcome.teamMode : raw.MODE === 2;
  let layer = null, layerKey = '';
  // auto: the camera shows the whole map and refits when the page resizes,
  // until the user zooms or pans.
  const cam = { scale: 1, cx: (W * cell) / 2, cy: (H * cell) / 2, fitted: false, auto: true, w: 0, h: 0 };
  // Wall hit points at the start, to shade damaged walls.
  const wallMax = new Float64Array(model.nWalls);
  for (let i = 0; i < model.nWalls; i++) wallMax[i] = model.arrays.walls[i];

  function fit() {
    const cw = canvas.clientWidth, ch = canvas.clientHeight;
    cam.scale = Math.min(cw / (W * cell), ch / (H * cell)) * 0.96;
    cam.cx = (W * cell) / 2;
    cam.cy = (H * cell) / 2;
    cam.fitted = true;
    cam.auto = true;
  }

  function toScreen(x, y) {
    return [(x - cam.cx) * cam.scale + canvas.clientWidth / 2, (y - cam.cy) * cam.scale + canvas.clientHeight / 2];
  }
  function toWorld(px, py) {
    return [(px - canvas.clientWidth / 2) / cam.scale + cam.cx, (py - canvas.clientHeight / 2) / cam.scale + cam.cy];
  }

  function wallHp(t, o) {
    return o >= 0 && o < model.nWalls ? model.arrays.walls[t * model.nWalls + o] : Infinity;
  }

  // The map as an image at a fixed resolution, rebuilt only when a wave is
  // warned or falls or a wall object changes.
  function mapLayer(t) {
    let key = '';
    for (let w = 0; w < 36; w++) key += waveState(model, w, t);
    for (let o = 0; o < model.nWalls; o++) key += ',' + wallHp(t, o);
    if (layer && key === layerKey) return layer;
    const px = Math.max(8, Math.min(32, Math.floor(2400 / Math.max(W, H))));
    if (!layer) layer = document.createElement('canvas');
    layer.width = W * px;
    layer.height = H * px;
    const g = layer.getContext('2d');
    g.fillStyle = FLOOR;
    g.fillRect(0, 0, layer.width, layer.height);
    for (let r = 0; r < H; r++)
      for (let c = 0; c < W; c++) {
        const i = r * W + c;
        let tile = model.map.tiles[i];
        const ws = waveState(model, model.map.waves[i], t);
        if (ws === 2) tile = 2;
        const o = model.map.objects[i];
        if (tile === 1 && o >= 0 && wallHp(t, o) < 1) tile = 0;
        const x = c * px, y = r * px;
        if (tile === 0) {
          g.strokeStyle = GRID;
          g.lineWidth = 1;
          g.strokeRect(x + 0.5, y + 0.5, px - 1, px - 1);
        } else if (tile === 3) {
          g.fillStyle = GRASS;
          g.fillRect(x, y, px, px);
          g.strokeStyle = '#4f7445';
          g.beginPath();
          for (let k = 0; k < 3; k++) {
            g.moveTo(x + px * (0.2 + 0.3 * k), y + px * 0.8);
            g.lineTo(x + px * (0.3 + 0.3 * k), y + px * 0.35);
          }
          g.stroke();
        } else if (tile === 2) {
          g.fillStyle = PIT;
          g.fillRect(x, y, px, px);
        } else if (tile === 1) {
          const hp = wallHp(t, o), max = o >= 0 ? wallMax[o] : Infinity;
          const frac = Number.isFinite(hp) && max > 0 && max < 2 ** 39 ? Math.max(0.25, hp / max) : 1;
          g.fillStyle = shade(WALL, 0.45 + 0.55 * frac);
          g.fillRect(x, y, px, px);
          g.strokeStyle = 'rgba(0,0,0,0.35)';
          g.strokeRect(x + 0.5, y + 0.5, px - 1, px - 1);
        }
        if (ws === 1 && tile !== 1) {
          // Warned: the wave falls soon; hatched in orange.
          g.save();
          g.beginPath();
          g.rect(x, y, px, px);
          g.clip();
          g.strokeStyle = WARN;
          g.globalAlpha = 0.7;
          g.lineWidth = Math.max(1, px / 8);
          for (let k = -px; k < px; k += px / 3) {
            g.beginPath();
            g.moveTo(x + k, y + px);
            g.lineTo(x + k + px, y);
            g.stroke();
          }
          g.restore();
        }
      }
    layer.px = px;
    layerKey = key;
    return layer;
  }

  function draw(t, opts) {
    const dpr = window.devicePixelRatio || 1;
    const cw = canvas.clientWidth, ch = canvas.clientHeight;
    if (canvas.width !== Math.round(cw * dpr) || canvas.height !== Math.round(ch * dpr)) {
      canvas.width = Math.round(cw * dpr);
      canvas.height = Math.round(ch * dpr);
    }
    if (!cam.fitted || (cam.auto && (cam.w !== cw || cam.h !== ch))) fit();
    cam.w = cw;
    cam.h = ch;
    if (opts.follow !== null && opts.follow !== undefined) {
      const v = viewAt(model, t, opts.pov)[opts.follow];
      if (v.visible) {
        cam.cx = fighter(model, v.frame, opts.follow, F.x);
        cam.cy = fighter(model, v.frame, opts.follow, F.y);
      }
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = '#1b1d22';
    ctx.fillRect(0, 0, cw, ch);
    const img = mapLayer(t);
    const [ox, oy] = toScreen(0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(img, ox, oy, W * cell * cam.scale, H * cell * cam.scale);
    drawWallLabels(t);
    drawAmp(t);
    const view = viewAt(model, t, opts.pov);
    // Paths and projections stay on the map.
    ctx.save();
    ctx.beginPath();
    ctx.rect(ox, oy, W * cell * cam.scale, H * cell * cam.scale);
    ctx.clip();
    drawKnives(t, opts.pov);
    ctx.restore();
    for (const v of view) if (v.visible) drawFighter(v.frame, v.seat, t, opts, v.frame !== t);
    drawEvents(t, opts.pov);
    if (opts.overlay) {
      // Layers from other modules (the bots' drawings, the reasoning), on the map only.
      ctx.save();
      ctx.beginPath();
      ctx.rect(ox, oy, W * cell * cam.scale, H * cell * cam.scale);
      ctx.clip();
      opts.overlay({ ctx, toScreen, scale: cam.scale, bodyR });
      ctx.restore();
    }
    if (opts.pov !== null && opts.pov !== undefined) {
      ctx.fillStyle = 'rgba(0,0,0,0.55)';
      ctx.fillRect(8, 8, 260, 24);
      ctx.fillStyle = SEAT_COLOURS[opts.pov];
      ctx.font = '13px system-ui, sans-serif';
      ctx.fillText(`Point of view: seat ${opts.pov} (what it was told)`, 16, 25);
    }
  }

  function drawWallLabels(t) {
    if (cell * cam.scale < 16 || model.nWalls === 0) return;
    // One label per damaged or breakable object, at its first cell.
    const done = new Set();
    ctx.font = `${Math.min(12, cell * cam.scale * 0.45)}px system-ui, sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (let i = 0; i < W * H; i++) {
      const o = model.map.objects[i];
      if (o < 0 || done.has(o) || model.map.tiles[i] !== 1) continue;
      done.add(o);
      const hp = wallHp(t, o);
      if (hp < 1 || hp >= 2 ** 39) continue;
      const [x, y] = toScreen(((i % W) + 0.5) * cell, (Math.floor(i / W) + 0.5) * cell);
      ctx.fillStyle = '#1b1d22';
      ctx.fillText(String(hp), x, y);
    }
    ctx.textAlign = 'start';
    ctx.textBaseline = 'alphabetic';
  }

  function drawAmp(t) {
    const present = model.arrays.amp[t * 2], next = model.arrays.amp[t * 2 + 1];
    const [x, y] = toScreen((W * cell) / 2, (H * cell) / 2);
    const r = (st.AMP_R ?? 800) * cam.scale;
    ctx.lineWidth = 2;
    if (present) {
      ctx.fillStyle = 'rgba(255, 215, 0, 0.18)';
      ctx.strokeStyle = '#ffd700';
      ctx.beginPath();
      ctx.arc(x, y, r, 0, Math.PI * 2);
      ctx.fill();
      ctx.stroke();
      star(x, y, Math.max(5, r * 0.25), '#ffd700');
    } else if (next >= 0) {
      ctx.setLineDash([4, 4]);
      ctx.strokeStyle = 'rgba(255, 215, 0, 0.5)';
      ctx.beginPath();
      ctx.arc(x, y, r, 0, Math.PI * 2);
      ctx.stroke();
      ctx.setLineDash([]);
      if (next > t) {
        ctx.fillStyle = 'rgba(255, 215, 0, 0.8)';
        ctx.font = '11px system-ui, sans-serif';
        ctx.textAlign = 'center';
        ctx.fillText(`amp in ${next - t}`, x, y + 4);
        ctx.textAlign = 'start';
      }
    }
  }

  function star(x, y, r, colour) {
    ctx.fillStyle = colour;
    ctx.beginPath();
    for (let i = 0; i < 10; i++) {
      const a = (Math.PI / 5) * i - Math.PI / 2, rr = i % 2 ? r * 0.45 : r;
      ctx.lineTo(x + Math.cos(a) * rr, y + Math.sin(a) * rr);
    }
    ctx.closePath();
    ctx.fill();
  }

  function drawKnives(t, pov) {
    const kr = Math.max(2, (st.KNIFE_R ?? 250) * cam.scale * 0.35);
    for (const { seat, knife, frame, row } of knivesAt(model, t, pov)) {
      const state = row[K.state];
      if (state === KNIFE_STATE.hand || state === KNIFE_STATE.absent) continue;
      const colour = SEAT_COLOURS[seat];
      const [x, y] = toScreen(row[K.x], row[K.y]);
      if (state === KNIFE_STATE.flying || state === KNIFE_STATE.returning) {
        // The path so far: this knife's positions over the ticks of its flight.
        const age = Math.min(row[K.age], frame);
        ctx.strokeStyle = colour;
        ctx.globalAlpha = 0.45;
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        for (let u = frame - age; u <= frame; u++) {
          const o = ((u * model.nSeats + seat) * model.nKnives + knife) * 8;
          const [px, py] = toScreen(model.arrays.knives[o + K.x], model.arrays.knives[o + K.y]);
          if (u === frame - age) ctx.moveTo(px, py);
          else ctx.lineTo(px, py);
        }
        ctx.stroke();
        ctx.globalAlpha = 1;
        if (state === KNIFE_STATE.flying && row[K.range_left] > 0) {
          // Where it is going: the rest of its range.
          const dx = row[K.dir_x] / 1000, dy = row[K.dir_y] / 1000;
          const [ex, ey] = toScreen(row[K.x] + dx * row[K.range_left], row[K.y] + dy * row[K.range_left]);
          faintLine(x, y, ex, ey, [3, 5], 0.35);
        }
        if (state === KNIFE_STATE.returning && (pov === null || pov === undefined || seenIn(model, frame, seat, pov))) {
          // Returning: the way back to its owner (where the view saw it).
          const [ox, oy] = toScreen(fighter(model, frame, seat, F.x), fighter(model, frame, seat, F.y));
          faintLine(x, y, ox, oy, [2, 4], 0.5);
        }
        const ang = Math.atan2(row[K.dir_y], row[K.dir_x]);
        blade(x, y, ang, kr * 2.2, colour);
      } else if (state === KNIFE_STATE.ground) {
        ctx.save();
        ctx.translate(x, y);
        ctx.rotate(Math.PI / 4);
        ctx.fillStyle = colour;
        ctx.strokeStyle = '#111';
        ctx.fillRect(-kr * 0.8, -kr * 0.8, kr * 1.6, kr * 1.6);
        ctx.strokeRect(-kr * 0.8, -kr * 0.8, kr * 1.6, kr * 1.6);
        ctx.restore();
      }
    }
  }

  function faintLine(x1, y1, x2, y2, dash, alpha) {
    ctx.setLineDash(dash);
    ctx.globalAlpha = alpha;
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(x2, y2);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;
  }

  function blade(x, y, ang, len, colour) {
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(ang);
    ctx.fillStyle = colour;
    ctx.strokeStyle = '#111';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(len * 0.6, 0);
    ctx.lineTo(-len * 0.4, -len * 0.18);
    ctx.lineTo(-len * 0.4, len * 0.18);
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
    ctx.restore();
  }

  function drawFighter(frame, s, t, opts, delayed) {
    const row = fighterRow(model, frame, s);
    // Earlier positions (trails) only where the point of view saw them.
    const pov = opts.pov;
    const seen = (u) => pov === null || pov === undefined || seenIn(model, u, s, pov);
    const colour = SEAT_COLOURS[s];
    const [x, y] = toScreen(row[F.x], row[F.y]);
    const r = Math.max(4, bodyR * cam.scale);
    const phase = row[F.phase];
    if (!row[F.alive]) {
      ctx.strokeStyle = colour;
      ctx.globalAlpha = 0.6;
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.moveTo(x - r * 0.6, y - r * 0.6);
      ctx.lineTo(x + r * 0.6, y + r * 0.6);
      ctx.moveTo(x + r * 0.6, y - r * 0.6);
      ctx.lineTo(x - r * 0.6, y + r * 0.6);
      ctx.stroke();
      ctx.globalAlpha = 1;
      return;
    }
    // Rewind: the ghost trail back along its own path, and the mark.
    if (phase === PHASE.rewinding || row[F.mark_set]) {
      const back = Math.max(0, Math.min(frame, st.REWIND_BACK ?? 60, 128));
      ctx.globalAlpha = 0.18;
      ctx.fillStyle = colour;
      for (let u = frame - back; u < frame; u += 4) {
        if (!seen(u)) continue;
        const [gx, gy] = toScreen(fighter(model, u, s, F.x), fighter(model, u, s, F.y));
        ctx.beginPath();
        ctx.arc(gx, gy, r * 0.8, 0, Math.PI * 2);
        ctx.fill();
      }
      ctx.globalAlpha = 1;
      if (row[F.mark_set]) {
        const [mx, my] = toScreen(row[F.mark_x], row[F.mark_y]);
        ctx.strokeStyle = colour;
        ctx.setLineDash([3, 3]);
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        ctx.arc(mx, my, r * 0.9, 0, Math.PI * 2);
        ctx.moveTo(x, y);
        ctx.lineTo(mx, my);
        ctx.stroke();
        ctx.setLineDash([]);
      }
    }
    // Dash: a streak over the last ticks.
    if (phase === PHASE.dash && seen(Math.max(0, frame - 4))) {
      ctx.strokeStyle = colour;
      ctx.globalAlpha = 0.4;
      ctx.lineWidth = r * 1.2;
      ctx.lineCap = 'round';
      const u = Math.max(0, frame - 4);
      const [sx, sy] = toScreen(fighter(model, u, s, F.x), fighter(model, u, s, F.y));
      ctx.beginPath();
      ctx.moveTo(sx, sy);
      ctx.lineTo(x, y);
      ctx.stroke();
      ctx.lineCap = 'butt';
      ctx.globalAlpha = 1;
    }
    if (row[F.amp] > 0) {
      ctx.fillStyle = 'rgba(255, 215, 0, 0.35)';
      ctx.beginPath();
      ctx.arc(x, y, r * 1.45, 0, Math.PI * 2);
      ctx.fill();
    }
    // Kick wind-up: the reach ahead.
    if (phase === PHASE.kick_windup) {
      const ang = Math.atan2(row[F.dir_y], row[F.dir_x]);
      const reach = (st.KICK_REACH ?? 1700) * cam.scale;
      const half = Math.acos(Math.max(-1, Math.min(1, (st.KICK_COS ?? 500) / 1000)));
      ctx.fillStyle = colour;
      ctx.globalAlpha = 0.22;
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.arc(x, y, reach, ang - half, ang + half);
      ctx.closePath();
      ctx.fill();
      ctx.globalAlpha = 1;
    }
    // Body; a dashed rim when it is drawn where a point of view was told
    // it stood some ticks ago.
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, Math.PI * 2);
    ctx.fill();
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = '#111';
    if (delayed) ctx.setLineDash([4, 3]);
    ctx.stroke();
    ctx.setLineDash([]);
    if (teams) {
      // Team mode: a rim in the team's colour.
      ctx.strokeStyle = TEAM_COLOURS[model.seats[s].team & 1];
      ctx.lineWidth = 2.5;
      ctx.beginPath();
      ctx.arc(x, y, r + 2, 0, Math.PI * 2);
      ctx.stroke();
    }
    if (opts.selected === s) {
      // Selected: a ring apart from the body, visible on every seat colour.
      ctx.strokeStyle = '#ffffff';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(x, y, r + 5, 0, Math.PI * 2);
      ctx.stroke();
      ctx.strokeStyle = '#111';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.arc(x, y, r + 7, 0, Math.PI * 2);
      ctx.stroke();
    }
    // Knocked back (stunned): a jagged ring.
    if (phase === PHASE.knocked_back) {
      ctx.strokeStyle = '#ff4d4d';
      ctx.lineWidth = 2;
      ctx.beginPath();
      for (let i = 0; i <= 16; i++) {
        const a = (Math.PI / 8) * i, rr = r * (i % 2 ? 1.2 : 1.45);
        ctx.lineTo(x + Math.cos(a) * rr, y + Math.sin(a) * rr);
      }
      ctx.stroke();
    }
    if (row[F.safe] > 0) {
      ctx.strokeStyle = '#b0f0ff';
      ctx.lineWidth = 2;
      ctx.setLineDash([2, 3]);
      ctx.beginPath();
      ctx.arc(x, y, r * 1.3, 0, Math.PI * 2);
      ctx.stroke();
      ctx.setLineDash([]);
    }
    // Facing: a notch on the rim, so that the centre keeps the seat colour.
    const fa = (row[F.facing] / 36000) * Math.PI * 2;
    ctx.strokeStyle = '#111';
    ctx.lineWidth = Math.max(2, r * 0.22);
    ctx.beginPath();
    ctx.moveTo(x + Math.cos(fa) * r * 0.55, y + Math.sin(fa) * r * 0.55);
    ctx.lineTo(x + Math.cos(fa) * r * 1.25, y + Math.sin(fa) * r * 1.25);
    ctx.stroke();
    // Throw wind-up: an arc that fills as the throw nears.
    if (phase === PHASE.throw_windup || phase === PHASE.dash && row[F.phase_timer] > (st.DASH_T ?? 4) + (st.DASH_POST ?? 2)) {
      const total = phase === PHASE.throw_windup ? st.THROW_PRE ?? 5 : st.DASH_PRE ?? 2;
      const done = Math.max(0, Math.min(1, 1 - (row[F.phase_timer] - (phase === PHASE.dash ? (st.DASH_T ?? 4) + (st.DASH_POST ?? 2) : 0)) / Math.max(1, total)));
      ctx.strokeStyle = '#ffffff';
      ctx.lineWidth = 2.5;
      ctx.beginPath();
      ctx.arc(x, y, r * 1.55, -Math.PI / 2, -Math.PI / 2 + Math.PI * 2 * Math.max(0.08, done));
      ctx.stroke();
    }
    // Label: seat number and knives in hand above the body.
    ctx.font = 'bold 11px system-ui, sans-serif';
    ctx.textAlign = 'center';
    const label = `${s}` + (row[F.knives_in_hand] > 0 ? ' ' + '|'.repeat(Math.min(5, row[F.knives_in_hand])) : '');
    ctx.lineWidth = 3;
    ctx.strokeStyle = 'rgba(0,0,0,0.8)';
    ctx.strokeText(label, x, y - r - 6);
    ctx.fillStyle = colour;
    ctx.fillText(label, x, y - r - 6);
    ctx.textAlign = 'start';
  }

  function drawEvents(t, pov) {
    ctx.font = 'bold 12px system-ui, sans-serif';
    ctx.textAlign = 'center';
    const told = pov !== null && pov !== undefined;
    for (const { e, u, from } of markersAt(model, t, pov, MARKER_TICKS)) {
      const age = t - from;
      const alpha = 1 - age / (MARKER_TICKS + 1);
      let at = null, colour = '#ffffff', kind = null, text = null;
      switch (e.kind) {
        case EV.knife_hit: at = pos(u + 1, e.b); kind = 'x'; colour = '#ff4d4d'; break;
        case EV.kick_hit: at = pos(u + 1, e.b); kind = 'ring'; colour = '#ffffff'; break;
        case EV.clash: at = [e.c, e.d]; kind = 'spark'; colour = '#ffe066'; break;
        case EV.wall_broken: at = [e.c, e.d]; kind = 'burst'; colour = '#d9c7a7'; break;
        case EV.over_pit: at = [e.c, e.d]; kind = 'ring'; colour = '#b07cff'; break;
        case EV.dazed: at = [e.c, e.d]; kind = 'spark'; colour = '#ff9f40'; break;
        case EV.death: {
          at = pos(u + 1, e.a);
          kind = 'skull';
          colour = SEAT_COLOURS[e.a] ?? '#fff';
          // A point of view is told a death, not its cause.
          if (told) text = 'dead';
          else {
            const sc = eventsOf(model, u).find((x) => x.kind === EV.score && x.d === e.a);
            const how = sc ? KILL_TYPES[sc.c] ?? 'kill' : e.b === 2 ? 'pit' : 'knife';
            text = e.c >= 0 ? `${how} by ${e.c}` : how;
          }
          break;
        }
        default: break;
      }
      if (!at) continue;
      const [x, y] = toScreen(at[0], at[1]);
      const r = Math.max(6, bodyR * cam.scale) * (1 + age / 30);
      ctx.globalAlpha = Math.max(0, alpha);
      ctx.strokeStyle = colour;
      ctx.fillStyle = colour;
      ctx.lineWidth = 2.5;
      ctx.beginPath();
      if (kind === 'x') {
        ctx.moveTo(x - r * 0.5, y - r * 0.5);
        ctx.lineTo(x + r * 0.5, y + r * 0.5);
        ctx.moveTo(x + r * 0.5, y - r * 0.5);
        ctx.lineTo(x - r * 0.5, y + r * 0.5);
      } else if (kind === 'ring') {
        ctx.arc(x, y, r, 0, Math.PI * 2);
      } else if (kind === 'spark' || kind === 'burst') {
        for (let i = 0; i < 8; i++) {
          const a = (Math.PI / 4) * i;
          ctx.moveTo(x + Math.cos(a) * r * 0.3, y + Math.sin(a) * r * 0.3);
          ctx.lineTo(x + Math.cos(a) * r * (kind === 'burst' ? 1.2 : 0.8), y + Math.sin(a) * r * (kind === 'burst' ? 1.2 : 0.8));
        }
      } else if (kind === 'skull') {
        ctx.arc(x, y, r * 1.1, 0, Math.PI * 2);
      }
      ctx.stroke();
      if (text) {
        ctx.lineWidth = 3.5;
        ctx.strokeStyle = 'rgba(0,0,0,0.9)';
        ctx.strokeText(text, x, y + r * 1.1 + 14);
        ctx.fillStyle = '#ffffff';
        ctx.fillText(text, x, y + r * 1.1 + 14);
      }
    }
    ctx.globalAlpha = 1;
    ctx.textAlign = 'start';
  }

  function pos(t, s) {
    return s >= 0 && s < model.nSeats ? [fighter(model, t, s, F.x), fighter(model, t, s, F.y)] : null;
  }

  // The seat whose fighter lies under a screen point, or null.
  function pick(px, py, t, pov) {
    const [wx, wy] = toWorld(px, py);
    let best = null, bestD = Infinity;
    for (const v of viewAt(model, t, pov)) {
      if (!v.visible) continue;
      const dx = fighter(model, v.frame, v.seat, F.x) - wx, dy = fighter(model, v.frame, v.seat, F.y) - wy;
      const d = Math.hypot(dx, dy);
      if (d < bodyR * 1.5 && d < bestD) {
        best = v.seat;
        bestD = d;
      }
    }
    return best;
  }

  function zoom(factor, px, py) {
    const [wx, wy] = toWorld(px, py);
    cam.scale = Math.max(0.005, Math.min(1, cam.scale * factor));
    cam.auto = false;
    const [nx, ny] = toWorld(px, py);
    cam.cx += wx - nx;
    cam.cy += wy - ny;
  }

  function pan(dx, dy) {
    cam.auto = false;
    cam.cx -= dx / cam.scale;
    cam.cy -= dy / cam.scale;
  }

  return { draw, pick, zoom, pan, fit, toScreen, cam };
}

function shade(hex, f) {
  const n = parseInt(hex.slice(1), 16);
  const r = Math.round(((n >> 16) & 255) * f), g = Math.round(((n >> 8) & 255) * f), b = Math.round((n & 255) * f);
  return `rgb(${r},${g},${b})`;
}
