// What independent checkers say of the built page: Lighthouse (mobile and desktop) and axe-core in
// Debian's chromium, and two HTML checkers on the page's index.html, html-validate and the Nu HTML
// checker (vnu-jar, with Java). Not a test (the figures depend on the machine): it reports every
// score and figure, and exits 1 when a checker finds a fault (an axe violation, an HTML error, a
// score under 100 but performance).
// Usage: node bench/web/audit.mjs PAGE_DIR (after scripts/build-web.sh, npm ci in tests/web and in
// bench/web); LIGHTHOUSE_RUNS=N runs each Lighthouse form N times and gives the median.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { spawnSync } from "node:child_process";
import lighthouse from "lighthouse";
import desktopConfig from "lighthouse/core/config/desktop-config.js";
import { HtmlValidate } from "html-validate";
import { serve, launch, until } from "../../tests/web/page.mjs";

const pageDir = path.resolve(process.argv[2] || "build-web/page");
const runs = Number(process.env.LIGHTHOUSE_RUNS || 3);
const require = createRequire(import.meta.url);
let faults = 0;
const fault = (what) => {
  ++faults;
  console.log(`FAULT ${what}`);
};

const server = await serve(pageDir);
const url = (name = "") => server.url + "index.html" + (name ? "#" + name : "");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

// One Lighthouse run in a browser of its own (a cold cache, no service worker yet).
async function lighthouseRun(config) {
  const browser = await launch(["--remote-debugging-port=0"]);
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    const result = await lighthouse(url(), { port, output: "json", logLevel: "error" }, config);
    return result.lhr;
  } finally {
    await browser.close();
  }
}

const kMetrics = [
  ["first-contentful-paint", "first contentful paint", "ms"],
  ["largest-contentful-paint", "largest contentful paint", "ms"],
  ["total-blocking-time", "total blocking time", "ms"],
  ["cumulative-layout-shift", "cumulative layout shift", ""],
  ["speed-index", "speed index", "ms"],
];

try {
  for (const [form, config] of [["mobile", undefined], ["desktop", desktopConfig]]) {
    const lhrs = [];
    for (let i = 0; i < runs; ++i) lhrs.push(await lighthouseRun(config));
    const categories = Object.keys(lhrs[0].categories);
    console.log(`Lighthouse ${lhrs[0].lighthouseVersion}, ${form}, median of ${runs} runs:`);
    for (const c of categories) {
      const score = Math.round(100 * median(lhrs.map((l) => l.categories[c].score)));
      console.log(`  ${lhrs[0].categories[c].title.padEnd(16)} ${String(score).padStart(3)}`);
      if (c !== "performance" && score < 100) {
        fault(`${form}: ${c} ${score}`);
        const audits = lhrs[0].categories[c].auditRefs.map((r) => lhrs[0].audits[r.id])
          .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== "informative" && a.scoreDisplayMode !== "notApplicable");
        for (const a of audits) console.log(`    ${a.id}: ${a.title}${a.displayValue ? " (" + a.displayValue + ")" : ""}`);
      }
    }
    for (const [id, label, unit] of kMetrics) {
      const value = median(lhrs.map((l) => l.audits[id].numericValue));
      console.log(`  ${label.padEnd(26)} ${unit ? Math.round(value) + " " + unit : value.toFixed(3)}`);
    }
    const lcp = lhrs[0].audits["largest-contentful-paint-element"];
    if (lcp && lcp.details && lcp.details.items && lcp.details.items[0]) {
      const item = lcp.details.items[0].items ? lcp.details.items[0].items[0] : lcp.details.items[0];
      if (item && item.node) console.log(`  largest paint's element      ${item.node.snippet}`);
    }
    const perf = lhrs[0].categories.performance.auditRefs.map((r) => lhrs[0].audits[r.id])
      .filter((a) => a.score !== null && a.score < 0.9 && a.scoreDisplayMode !== "informative" && a.scoreDisplayMode !== "notApplicable" && a.scoreDisplayMode !== "manual");
    for (const a of perf) console.log(`    ${a.id}: ${a.title}${a.displayValue ? " (" + a.displayValue + ")" : ""}`);
  }

  // axe-core on the page as a person finds it: the launcher, then a program, on a desktop and a phone.
  const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
  const axeVersion = JSON.parse(fs.readFileSync(require.resolve("axe-core/package.json"), "utf8")).version;
  const browser = await launch();
  try {
    const desk = { width: 1280, height: 800 }, phone = { width: 400, height: 800, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
    const unfold = (page) => page.click("#printer summary");
    for (const [label, name, viewport, then] of [
      ["desktop, the launcher", "", desk],
      ["desktop, payroll with the printer panel unfolded", "payroll", desk, unfold],
      ["phone, the launcher", "", phone],
      ["phone, payroll with the printer panel unfolded", "payroll", phone, unfold],
    ]) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      await page.goto(url(name));
      await until(page, () => typeof SuitePage !== "undefined" && SuitePage.running && SuitePage.firstPictureAt !== null, 20000, "the first picture");
      if (then) await then(page);
      await new Promise((r) => setTimeout(r, 500));
      await page.evaluate(axeSource);  // as the tools' own code: the page's policy runs no script of another
      const result = await page.evaluate(async () => {
        const r = await axe.run(document);
        return { violations: r.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`),
                 passes: r.passes.length };
      });
      console.log(`axe-core ${axeVersion}, ${label}: ${result.violations.length} violations, ${result.passes} rules passed`);
      for (const v of result.violations) fault(`axe, ${label}: ${v}`);
      await context.close();
    }
  } finally {
    await browser.close();
  }

  // The HTML checker on the page's markup.
  const validator = new HtmlValidate({ extends: ["html-validate:recommended"] });
  const report = await validator.validateFile(path.join(pageDir, "index.html"));
  const messages = report.results.flatMap((r) => r.messages);
  const version = JSON.parse(fs.readFileSync(require.resolve("html-validate/package.json"), "utf8")).version;
  console.log(`html-validate ${version} (recommended rules): ${report.errorCount} errors, ${report.warningCount} warnings`);
  for (const m of messages) (m.severity === 2 ? fault : console.log)(`html-validate: line ${m.line}: ${m.ruleId}: ${m.message}`);

  // The Nu HTML checker (the W3C's, from vnu-jar; it needs Java) on the same file.
  const vnu = require.resolve("vnu-jar/build/dist/vnu.jar");
  const nu = spawnSync("java", ["-jar", vnu, "--format", "json", path.join(pageDir, "index.html")], { encoding: "utf8" });
  if (nu.error) {
    console.log(`the Nu HTML checker did not run: ${nu.error.message} (it needs Java)`);
  } else {
    const found = JSON.parse(nu.stderr || "{}").messages || [];
    const errors = found.filter((m) => m.type === "error"), warnings = found.filter((m) => m.type !== "error");
    const nuVersion = JSON.parse(fs.readFileSync(require.resolve("vnu-jar/package.json"), "utf8")).version;
    console.log(`the Nu HTML checker ${nuVersion}: ${errors.length} errors, ${warnings.length} warnings`);
    for (const m of errors) fault(`Nu HTML checker: line ${m.lastLine}: ${m.message}`);
    for (const m of warnings) console.log(`  Nu HTML checker warning, line ${m.lastLine}: ${m.message}`);
  }
} finally {
  server.close();
}
console.log(faults ? `audit: ${faults} faults` : "audit: no faults");
process.exit(faults ? 1 : 0);
