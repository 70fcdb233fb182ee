// Builds the served page folder: node build.mjs <outdir>
// Bundles the modules (with the npm libraries) into app.js, copies the page and
// its style sheet, and declares the font family "Montserrat Arabic" from the
// installed Montserrat (Latin) and IBM Plex Sans Arabic (Arabic) faces. The Arabic
// face is one whose dots this WebKit paints where they belong (tests/web/ui/font checks it).
import { build } from 'esbuild';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const FAMILY = 'Montserrat Arabic';
const WEIGHTS = [400, 600];
const FACES = [
  { pkg: '@fontsource/montserrat', subsets: ['latin', 'latin-ext'] },
  { pkg: '@fontsource/ibm-plex-sans-arabic', subsets: ['arabic'] },
];

function fontFaces(fontsDir) {
  const css = [];
  for (const { pkg, subsets } of FACES) {
    const pkgDir = join(here, 'node_modules', pkg);
    for (const weight of WEIGHTS) {
      const source = readFileSync(join(pkgDir, `${weight}.css`), 'utf8');
      copyFileSync(join(pkgDir, 'LICENSE'), join(fontsDir, `LICENSE-${pkg.split('/')[1]}.txt`));
      for (const block of source.split('/*').slice(1)) {
        const name = block.slice(0, block.indexOf('*/')).trim();
        if (!subsets.some((s) => name.endsWith(`-${s}-${weight}-normal`))) continue;
        const range = /unicode-range:\s*([^;]+);/.exec(block);
        const file = `${name}.woff2`;
        copyFileSync(join(pkgDir, 'files', file), join(fontsDir, file));
        css.push(`@font-face {\n  font-family: '${FAMILY}';\n  font-style: normal;\n  font-display: swap;\n  font-weight: ${weight};\n  src: url(fonts/${file}) format('woff2');\n${range ? `  unicode-range: ${range[1]};\n` : ''}}`);
      }
    }
  }
  if (css.length !== WEIGHTS.length * 3) throw new Error(`expected ${WEIGHTS.length * 3} font faces, found ${css.length}`);
  return `/* ${FAMILY}: Montserrat for Latin, IBM Plex Sans Arabic for Arabic (both SIL Open Font License) */\n${css.join('\n')}\n`;
}

async function main() {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node build.mjs <outdir>');
    process.exit(2);
  }
  const outDir = resolve(out);
  const fontsDir = join(outDir, 'fonts');
  mkdirSync(fontsDir, { recursive: true });
  await build({
    entryPoints: [join(here, 'src/main.js')],
    bundle: true,
    format: 'esm',
    target: 'es2022',
    outfile: join(outDir, 'app.js'),
    legalComments: 'eof',
    logLevel: 'warning',
  });
  copyFileSync(join(here, 'src/index.html'), join(outDir, 'index.html'));
  copyFileSync(join(here, 'src/app.css'), join(outDir, 'app.css'));
  writeFileSync(join(outDir, 'fonts.css'), fontFaces(fontsDir));
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
