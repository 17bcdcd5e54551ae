// End-to-end for the bots' drawings: a real match with a drawing bot
// (arena --draw), plus crafted lines in one seat and tick, opened in headless
// Chromium: the line in the seat's colour where it was drawn, gone when the
// seat's drawings are switched off and in another seat's point of view,
// malformed lines shown as text and never run. Screenshots go to --out.
//   node test/e2e-draw.mjs --arena PATH --bot PATH --bundle DIR --out DIR
// Exit 77 (skipped) only when playwright-core or chromium is not installed.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { argPath, launch, makeChecks, serve, skipWithoutBrowser } from './browser.mjs';

skipWithoutBrowser();
const ARENA = argPath('--arena'), BOT = argPath('--bot'), BUNDLE = argPath('--bundle'), OUT = argPath('--out');
rmSync(OUT, { recursive: true, force: true });
mkdirSync(OUT, { recursive: true });
const { check, finish } = makeChecks();

// Seat 0 draws (heuristic --draw), seat 1 does not; then seat 1 gets crafted
// lines at tick T: a line in its own colour across the map, text, a trace
// record, and hostile lines that must stay text.
const T = 40;
const raw = join(OUT, 'match.json');
execFileSync(ARENA, ['--draw', '--replay-io', '--log-dir', join(OUT, 'logs'), '--replay', raw, '--ticks', '60', '--timeout', '2000',
  '--name', 'drawer', '--name', 'plain', `${BOT} --draw`, BOT], { stdio: ['ignore', 'inherit', 'inherit'] });
const rep = JSON.parse(readFileSync(raw, 'utf8'));
check(rep.draw && rep.draw.kept === true, 'the replay header says the drawing lines are kept');
const seat0 = rep.frames[T].draw && rep.frames[T].draw[0];
check(Array.isArray(seat0) && seat0.some((l) => l.startsWith('#draw line')), `the drawing bot's lines are in the replay at tick ${T}`);
check(rep.frames.slice(0, -1).every((f) => !f.draw[1]), 'the bot that does not draw has none');
const { width: W, height: H, cell } = rep.map;
const y = (H * cell) / 2 + 0.37 * cell, x1 = 1.5 * cell, x2 = (W - 1.5) * cell;
const HOSTILE = [
  '#draw <img src=x onerror="window.__pwned=1">',
  '#draw color url(javascript:window.__pwned=2)',
  '#draw text 1e309 0 <script>window.__pwned=3</script>',
  '#draw point NaN 0',
];
rep.frames[T].draw[1] = [`#draw line ${x1} ${y} ${x2} ${y}`, `#draw color yellow`, `#draw text ${x1} ${y - cell} <b>not bold</b>`,
  '#trace {"v":1,"tick":40}', ...HOSTILE];
writeFileSync(join(OUT, 'draw.json'), JSON.stringify(rep));

const srv = await serve([BUNDLE, OUT]);
const browser = await launch({ width: 1400, height: 860 });
const errors = [];
const page = await browser.newPage();
page.setDefaultTimeout(15000);
page.on('pageerror', (e) => errors.push(e.message));
page.on('dialog', (d) => { errors.push(`dialog: ${d.message()}`); d.dismiss(); });
const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
async function key(k) {
  await page.keyboard.press(k);
  await settle();
}
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const near = (a, b) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= 16);
const SEAT1 = '#56B4E9';
// The colour along the crafted line: most of several points on it.
async function onLine() {
  return page.evaluate(([x1, x2, y]) => {
    const v = window.__viewer, ctx = document.getElementById('view').getContext('2d'), dpr = window.devicePixelRatio || 1;
    const out = [];
    for (const f of [0.2, 0.35, 0.5, 0.65, 0.8]) {
      const [sx, sy] = v.renderer.toScreen(x1 + (x2 - x1) * f, y);
      out.push(Array.from(ctx.getImageData(Math.floor(sx * dpr), Math.floor(sy * dpr), 1, 1).data));
    }
    return out;
  }, [x1, x2, y]);
}
const inColour = async () => (await onLine()).filter((p) => near(p, hex(SEAT1))).length;

try {
  await page.goto(`${srv.url}/index.html?replay=draw.json#t=${T}&sel=1`);
  await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
  await settle();
  check(await page.isVisible('#draw-row'), 'the drawing toggles are shown for a replay with drawings');
  check((await inColour()) >= 4, `the line is drawn in seat 1's colour where it lies (${JSON.stringify(await onLine())})`);
  const stats = await page.evaluate(() => ({ ...window.__viewer.drawView.stats }));
  check(stats.shapes >= 4, `both seats' shapes are drawn in the all-seeing view (${stats.shapes})`);
  const log = await page.textContent('#draw-log');
  check(HOSTILE.every((h) => log.includes(h)), 'every malformed line is shown as text in the seat\'s log of the tick');
  check(!log.includes('#trace') && log.includes('1 trace record'), 'the trace record is counted, not shown as malformed');
  check((await page.locator('#draw-log img, #draw-log script, #draw-log b').count()) === 0, 'no markup from the bot\'s lines');
  await page.screenshot({ path: join(OUT, 'draw-on.png') });
  await page.locator('#draw-log').scrollIntoViewIfNeeded();
  await page.locator('#draw-log').screenshot({ path: join(OUT, 'draw-log.png') });

  await page.click('#draw-toggles button[data-draw="1"]');
  await settle();
  check((await inColour()) === 0, 'seat 1\'s toggle off: its line is gone');
  check((await page.textContent('#draw-log')).includes('switched off'), 'the log says the seat\'s drawings are off');
  await page.screenshot({ path: join(OUT, 'draw-off.png') });
  await page.click('#draw-toggles button[data-draw="1"]');
  await settle();
  check((await inColour()) >= 4, 'seat 1\'s toggle on again: the line is back');

  // Seat 0's point of view: seat 1's drawings are not its knowledge.
  await key('0');
  await key('v');
  check((await inColour()) === 0, "in seat 0's point of view seat 1's line is not drawn");
  check(await page.evaluate(() => window.__viewer.drawView.stats.shapes > 0), "seat 0's own drawings are");
  await page.screenshot({ path: join(OUT, 'draw-pov0.png') });
  await key('1');
  await key('v');
  check((await inColour()) >= 4, "in seat 1's point of view its line is drawn");
  await key('a');
  await key('d');
  check((await inColour()) === 0 && (await page.evaluate(() => window.__viewer.drawView.stats.shapes)) === 0, 'd switches every seat\'s drawings off');
  await key('d');
  check((await inColour()) >= 4, 'and on again');
  check(await page.evaluate(() => window.__pwned === undefined), 'nothing from the lines ran');
} catch (e) {
  check(false, `drawing page: ${String(e.message).split('\n')[0]}`);
}
check(errors.length === 0, `no page errors (${errors.join('; ')})`);
await browser.close();
await srv.close();
finish(OUT);
