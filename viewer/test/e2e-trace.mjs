// End-to-end: a replay with #trace records opened in headless Chromium and
// used as a bot author would: select a seat and a tick, read the overlay's
// pixels (paths in their rating's colour, the chosen one with its halo, a
// path picked in the list), the terms table, the timeline marks, the toggle,
// the point-of-view rule and a hostile record. Screenshots go to --out.
//   node test/e2e-trace.mjs --bundle DIR --out DIR
// Exit 77 (skipped) only when playwright-core or chromium is not installed.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { argPath, launch, makeChecks, serve, skipWithoutBrowser } from './browser.mjs';
import { parseReplayText, F } from '../src/replay.js';
import { fighter } from '../src/model.js';
import { ratingColour } from '../src/trace.js';
import { CUT_MARK } from '../src/trace-panel.js';
import { CHOSEN, CUT_EVERY, RATINGS, RUNNER_UP, STEP, STEPS, TERMS, termsOf, tracedText } from './trace-fixture.mjs';

skipWithoutBrowser();
const BUNDLE = argPath('--bundle'), OUT = argPath('--out');
rmSync(OUT, { recursive: true, force: true });
mkdirSync(OUT, { recursive: true });

const { check, section, finish } = makeChecks();

// The traced replay, with a hostile record of seat 1 at tick 20 whose text
// tries to become markup.
const EVIL = '<img src=x onerror="window.__pwned=1">';
const HOSTILE_TICK = 20;
const text = tracedText({
  extra: (t, draw) => {
    if (t === HOSTILE_TICK) draw[1] = [`#trace ${JSON.stringify({ v: 1, tick: t, seat: 1, why: EVIL, chosen: -1, cut: 2, terms: [EVIL], cands: [
      { src: EVIL, a: [0, 0, 0, 0, 0, 0, 0, 0], st: 'rated', r: 1, t: [1], path: [0, 0, 1e300, 5] }, EVIL, { src: 'move', a: [1, 0, 0, 0, 0, 0, 0, 0], st: 'cut' }] })}`];
  },
});
writeFileSync(join(OUT, 'traced.json'), text);
const model = parseReplayText(text);
const N = model.nSeats, BODY_R = model.settings.BODY_R;

// Seat and tick of the close look: a tick where the budget cut candidates.
const SEAT = 6, T = 5 * CUT_EVERY;
const me = [fighter(model, T, SEAT, F.x), fighter(model, T, SEAT, F.y)];
const W = model.map.width * model.map.cell, H = model.map.height * model.map.cell;
// Where the other seats' marks lie (believed, observed and true), to keep
// the sampled path points clear of them.
const marks = [];
for (let s = 0; s < N; s++) {
  if (s === SEAT) continue;
  const x = fighter(model, T, s, F.x), y = fighter(model, T, s, F.y);
  marks.push([x, y], [x + 150, y - 100], [fighter(model, T - 3, s, F.x), fighter(model, T - 3, s, F.y)]);
}
// A point on heading k's path clear of the marks and inside the map, and
// the unit normal to the path.
function sampleOf(k) {
  const a = (k * Math.PI) / 4;
  for (let i = STEPS - 2; i >= 5; i--) {
    const p = [me[0] + Math.cos(a) * STEP * i, me[1] + Math.sin(a) * STEP * i];
    if (p[0] < 600 || p[1] < 600 || p[0] > W - 600 || p[1] > H - 600) continue;
    if (marks.every(([x, y]) => Math.hypot(x - p[0], y - p[1]) > BODY_R * 1.35 + 350)) return { p, n: [-Math.sin(a), Math.cos(a)] };
  }
  return null;
}

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const near = (a, b, tol = 24) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= tol);
// The colour scale spans the candidates that survive (heading 7 dies).
const range = [Math.min(...RATINGS.slice(0, 7)), Math.max(...RATINGS)];
const colourOf = (k) => hex(ratingColour(RATINGS[k], range[0], range[1]));

const srv = await serve([BUNDLE, OUT]);
const browser = await launch({ width: 1500, height: 900 });
const errors = [];
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${srv.url}/index.html?replay=traced.json#t=${T}&sel=${SEAT}`);
  await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
  await settle(page);
  const pixel = (x, y) => page.evaluate(([x, y]) => Array.from(document.getElementById('view').getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data), [x, y]);
  const screen = (p) => page.evaluate(([x, y]) => window.__viewer.renderer.toScreen(x, y), p);
  // The colour at heading k's sample point, and beside the line (where a
  // halo shows) on either side.
  async function look(k) {
    const s = sampleOf(k);
    if (!s) throw new Error(`no clear point on heading ${k}`);
    const [x, y] = await screen(s.p);
    const side = [];
    for (const d of [-2.8, 2.8]) side.push(await pixel(x + s.n[0] * d, y + s.n[1] * d));
    return { centre: await pixel(x, y), side };
  }
  const white = [255, 255, 255], cyan = hex('#00e5ff');
  let truePlus = null;

  await section('the overlay', async () => {
    check((await page.textContent('#trace h2')).includes(`Reasoning of seat ${SEAT} at tick ${T}`), 'the panel names the seat and tick of the record');
    for (const k of [0, 1, 2, 4, 6]) {
      const { centre, side } = await look(k);
      check(near(centre, colourOf(k)), `heading ${k} (rating ${RATINGS[k]}) is drawn in its colour ${ratingColour(RATINGS[k], ...range)} (got ${centre.slice(0, 3)})`);
      check(!side.some((c) => near(c, white, 30)), `heading ${k} has no halo`);
    }
    // A seat the record believes in, alive and not seen (no observed ring
    // near its marks): its diamond in its colour where it was believed, a
    // white plus where it was.
    const o = [0, 1, 2, 3, 4, 5].find((s) => s !== SEAT && fighter(model, T, s, F.alive) && !((fighter(model, T - 3, s, F.seen_by) >> SEAT) & 1));
    const tx = fighter(model, T, o, F.x), ty = fighter(model, T, o, F.y);
    const [bx, by] = await screen([tx + 150, ty - 100]);
    const r = Math.max(7, BODY_R * (await page.evaluate(() => window.__viewer.renderer.cam.scale)) * 1.35);
    const seatColour = hex(['#E69F00', '#56B4E9', '#009E73', '#F0E442', '#0072B2', '#D55E00'][o]);
    const vertex = await pixel(bx, by - r + 1);
    check(near(vertex, seatColour, 40), `seat ${o} believed: a diamond in its colour (got ${vertex.slice(0, 3)})`);
    const [px, py] = await screen([tx, ty]);
    truePlus = [px + 4, py];
    check(near(await pixel(...truePlus), white, 30), `seat ${o} true: a white plus on its fighter`);
    const ch = await look(CHOSEN);
    check(near(ch.centre, colourOf(CHOSEN)), `the chosen path is drawn in the best colour (got ${ch.centre.slice(0, 3)})`);
    check(ch.side.every((c) => near(c, white, 30)), `the chosen path has a white halo (got ${ch.side.map((c) => c.slice(0, 3)).join(' / ')})`);
  });

  await section('the terms table', async () => {
    const rows = await page.$$eval('#trace-terms tr', (trs) => trs.map((tr) => Array.from(tr.cells, (c) => c.textContent)));
    check(rows[0].join('|') === `term|chosen #${CHOSEN}|runner-up #${RUNNER_UP}|difference`, `the header names the chosen and the runner-up (${rows[0].join('|')})`);
    const want = TERMS.map((name, i) => {
      const a = termsOf(CHOSEN)[i], b = termsOf(RUNNER_UP)[i], d = a - b;
      return [name, String(a), String(b), d === 0 ? '0' : (d > 0 ? '+' : '') + d].join('|');
    });
    want.push(['total', RATINGS[CHOSEN], RATINGS[RUNNER_UP], `+${RATINGS[CHOSEN] - RATINGS[RUNNER_UP]}`].join('|'));
    check(JSON.stringify(rows.slice(1).map((r) => r.join('|'))) === JSON.stringify(want), `the terms side by side with their differences and totals (${rows.slice(1).map((r) => r.join('|')).join('; ')})`);
    const cands = await page.$$eval('#trace-cands tr.cand', (trs) => trs.map((tr) => tr.textContent));
    check(cands.length === RATINGS.length + 3 && cands.filter((c) => c.endsWith('cut')).length === 3, `the list has every candidate, the three cut ones unrated (${cands.length})`);
    check((await page.textContent('#trace .trace-summary')).includes('budget cut 3'), 'the summary says how many the budget cut');
  });

  await section('a candidate picked in the list', async () => {
    await page.click('#trace-cands tr[data-cand="1"]');
    await settle(page);
    const picked = await look(1);
    check(picked.side.every((c) => near(c, cyan, 40)), `a press on a row picks its path: a cyan halo (got ${picked.side.map((c) => c.slice(0, 3)).join(' / ')})`);
    check((await look(CHOSEN)).side.every((c) => near(c, white, 30)), 'the chosen one keeps its halo');
    check(await page.$eval('#trace-cands tr[data-cand="1"]', (tr) => tr.classList.contains('picked')), 'the row is marked picked');
    await page.screenshot({ path: join(OUT, 'trace-overlay.png') });
    await page.click('#trace-cands tr[data-cand="1"]');
    await settle(page);
    check(!(await look(1)).side.some((c) => near(c, cyan, 40)), 'a second press lets it go');
  });

  const tl = (t) => page.evaluate((t) => {
    const c = document.getElementById('timeline');
    const x = window.__viewer.timeline.xOf(t);
    return Array.from(c.getContext('2d').getImageData(Math.round(x), 13, 1, 1).data);
  }, t);
  await section('the timeline', async () => {
    // Ticks after the present one: the played part is shaded.
    const cutT = T + 2 * CUT_EVERY;
    check(near(await tl(cutT), hex(CUT_MARK), 30), `a mark at tick ${cutT}, where the budget cut candidates`);
    check(!near(await tl(cutT + 3), hex(CUT_MARK), 30), `none at tick ${cutT + 3}`);
  });

  await section('the toggle and the point of view', async () => {
    const before = await look(0);
    await page.keyboard.press('t');
    await settle(page);
    check(!near((await look(0)).centre, before.centre), 't hides the paths');
    check(!near(await tl(T + 2 * CUT_EVERY), hex(CUT_MARK), 30), 'and the timeline marks');
    check((await page.textContent('#trace')).includes('Hidden'), 'the panel says it is hidden');
    await page.click('#trace-on');
    await settle(page);
    check(near((await look(0)).centre, before.centre), 'the box shows them again');
    await page.keyboard.press('v');
    await settle(page);
    check(near((await look(0)).centre, before.centre), `in seat ${SEAT}'s own point of view the paths stay`);
    if (truePlus) check(!near(await pixel(...truePlus), white, 30), 'nor the white plus of a true position');
    const head = await page.$$eval('#trace-seats tr:first-child th', (ths) => ths.map((th) => th.textContent));
    check(!head.includes('true'), `but not the true positions (${head.join('|')})`);
    await page.click('#pov button[data-pov="0"]');
    await settle(page);
    check(!near((await look(0)).centre, before.centre), `in seat 0's point of view, seat ${SEAT}'s reasoning is not drawn`);
    check(!near(await tl(T + 2 * CUT_EVERY), hex(CUT_MARK), 30), 'nor marked on the timeline');
    check((await page.textContent('#trace')).includes('own knowledge'), 'and the panel says why');
    await page.keyboard.press('a');
    await settle(page);
  });

  await section('a hostile record', async () => {
    await page.evaluate(([t]) => { location.hash = `t=${t}&sel=1`; }, [HOSTILE_TICK]);
    await page.waitForFunction((t) => document.querySelector('#trace h2')?.textContent.includes(`at tick ${t}`), HOSTILE_TICK);
    const txt = await page.textContent('#trace');
    check(txt.includes('candidates 0 ("path"') && txt.includes('1 (not an object)') && txt.includes('2 malformed'), 'its malformed candidates are noted');
    check(txt.includes(EVIL), 'its text is shown as text');
    check(await page.evaluate(() => window.__pwned === undefined && document.querySelectorAll('#trace img').length === 0), 'and never becomes markup');
    await page.screenshot({ path: join(OUT, 'trace-hostile.png') });
  });

  await section('the README picture', async () => {
    await page.evaluate(([t, s]) => { location.hash = `t=${t}&sel=${s}`; }, [T, SEAT]);
    await page.waitForFunction((t) => document.querySelector('#trace h2')?.textContent.includes(`at tick ${t}`), T);
    await page.click('#trace-cands tr[data-cand="0"]');
    // Zoomed in on the seat, as one looks at a decision.
    const [x, y] = await screen(me);
    const box = await page.locator('#view').boundingBox();
    await page.mouse.move(box.x + x, box.y + y);
    await page.mouse.wheel(0, -200);
    await page.evaluate(() => document.getElementById('trace').scrollIntoView());
    await settle(page);
    await page.screenshot({ path: join(OUT, 'viewer-trace.png') });
  });
  await page.close();
  check(errors.length === 0, `no script errors in the page (${errors.join('; ')})`);
} finally {
  await browser.close();
  await srv.close();
}
finish(OUT);
