// Opens a tournament report (or a tune's report) in headless Chromium as a
// person would and checks what is on the page; saves a screenshot to look at.
//   node report_e2e.mjs VIEWER_DIR REPORT.html SCREENSHOT.png [tune]
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [viewerDir, htmlPath, shotPath, kind] = process.argv.slice(2);
const require = createRequire(join(resolve(viewerDir), 'package.json'));
const { chromium } = require('playwright-core');

const fail = (msg) => { console.error(`report e2e: ${msg}`); process.exitCode = 1; };
const profile = mkdtempSync(join(tmpdir(), 'report-e2e-'));
// A fresh profile directory (playwright passes it as --user-data-dir).
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1400, height: 1000 },
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
  await page.goto(pathToFileURL(resolve(htmlPath)).href);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 15000 });
  const ready = await page.evaluate(() => document.body.dataset.ready);
  if (ready !== '1') fail(`the page did not draw: ${await page.evaluate(() => document.body.innerText)}`);

  if (kind === 'tune') await checkTune(page, problems);
  else await checkTournament(page, problems);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

// Every chart's y labels fit the axis; "" when they do.
function clippedAxes() {
  return (window.__reportCharts || []).flatMap((u) => {
    const ax = u.axes[1], c = document.createElement('canvas').getContext('2d');
    c.font = ax.font[0];
    const widest = Math.max(...(ax._values || []).map((v) => c.measureText(v).width));
    return widest + ax.ticks.size + ax.gap > ax._size ? [`${widest}+${ax.ticks.size}+${ax.gap} > ${ax._size}`] : [];
  });
}

// A tune's page: the parameter table, a path per parameter within [0, 1]
// and the pair results.
async function checkTune(page, problems) {
  const facts = await page.evaluate(() => {
    const charts = window.__reportCharts || [];
    return {
      text: document.body.innerText,
      rows: [...document.querySelectorAll('h2 + table tbody tr')].map((r) => [...r.children].map((td) => td.textContent)),
      titles: charts.map((u) => u.root.querySelector('.u-title')?.textContent),
      series: charts.map((u) => u.series.slice(1).map((s) => s.label)),
      paths: charts.length ? charts[0].data.slice(1).map((d) => [Math.min(...d), Math.max(...d), d.length]) : [],
    };
  });
  facts.clipped = await page.evaluate(clippedAxes);
  if (!/iteration \d+ of \d+/.test(facts.text)) fail('no "iteration N of M" on the page');
  if (facts.rows.length < 2 || facts.rows[0][0] !== 'x') fail(`parameter table: ${JSON.stringify(facts.rows)}`);
  if (facts.titles.length !== 2) fail(`expected two charts, found ${JSON.stringify(facts.titles)}`);
  if (JSON.stringify(facts.series[0]) !== JSON.stringify(facts.rows.map((r) => r[0]))) fail(`path series ${JSON.stringify(facts.series[0])}`);
  if (facts.paths.some(([lo, hi]) => lo < 0 || hi > 1)) fail(`a path leaves [0, 1]: ${JSON.stringify(facts.paths)}`);
  if (facts.clipped.length) fail(`chart labels wider than their axis: ${facts.clipped.join('; ')}`);
  if (problems.length) fail(`console: ${problems.join('; ')}`);
  await page.screenshot({ path: shotPath, fullPage: true });
  console.log(`report e2e: tune page with ${facts.rows.length} parameters, ${facts.paths[0]?.[2]} points; screenshot ${shotPath}`);
}

// A tournament's page: its sections, charts, links and escaping.
async function checkTournament(page, problems) {
  const facts = await page.evaluate(() => ({
    text: document.body.innerText,
    headings: [...document.querySelectorAll('h2')].map((h) => h.textContent),
    canvases: document.querySelectorAll('.chart canvas').length,
    links: [...document.querySelectorAll('a.raw')].map((a) => a.getAttribute('href')),
    views: [...document.querySelectorAll('a.view')].map((a) => a.getAttribute('href')),
    ids: [...document.querySelectorAll('.scroll tbody tr td:first-child')].map((td) => Number(td.textContent)),
    injected: document.querySelectorAll('img, b').length,
    standings: document.querySelectorAll('h2 + table tbody tr').length,
  }));
  facts.clipped = await page.evaluate(clippedAxes);
  for (const h of ['Standings', 'Over the matches', 'Score per map', 'Score per seat', 'Matches'])
    if (!facts.headings.includes(h)) fail(`no "${h}" section`);
  if (facts.canvases < 2) fail(`expected the Elo and LLR charts, found ${facts.canvases} canvases`);
  if (!/Elo [+-]?\d/.test(facts.text)) fail('no Elo figure on the page');
  if (!/LLR -?\d/.test(facts.text)) fail('no LLR on the page');
  if (!facts.links.length || facts.links.some((l) => /^[a-z]+:/i.test(l) || !/(\.json|secret\.txt)$/.test(l)))
    fail(`replay links: ${JSON.stringify(facts.links)}`);
  const pageDir = dirname(resolve(htmlPath));
  const broken = facts.links.filter((l) => !existsSync(join(pageDir, decodeURIComponent(l))));
  if (broken.length) fail(`replay links that lead nowhere from the page: ${broken.slice(0, 3).join(' ')}`);
  if (!facts.views.length || facts.views.length > facts.links.length) fail(`${facts.views.length} viewer links for ${facts.links.length} replays`);
  if (facts.ids.some((id, i) => i > 0 && id < facts.ids[i - 1])) fail(`matches not in id order: ${facts.ids.join(' ')}`);
  if (/-0\.0+(?![0-9])/.test(facts.text)) fail('"-0.0" on the page');
  if (facts.clipped.length) fail(`chart labels wider than their axis: ${facts.clipped.join('; ')}`);
  // A bot named with markup shows as text and adds no elements.
  if (!facts.text.includes('<b>bold</b>')) fail('the bot named with markup is not shown as text');
  if (facts.injected) fail('markup from a bot name became elements');
  if (problems.length) fail(`console: ${problems.join('; ')}`);
  await page.screenshot({ path: shotPath, fullPage: true });
  // A replay link opens the match in the viewer, from disk.
  if (facts.views.length) {
    await page.click('a.view');
    await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
    const seats = await page.textContent('#seats');
    if (!seats.includes('heuristic') && !seats.includes('<b>bold</b>') && !seats.includes('random')) fail(`the viewer page shows no bot: ${seats.slice(0, 100)}`);
    await page.screenshot({ path: shotPath.replace(/\.png$/, '-viewer.png') });
  }
  console.log(`report e2e: ${facts.canvases} charts, ${facts.links.length} replay links; screenshot ${shotPath}`);
}
