// Gera a tabela de referência do esquema "tonal spot" (especificação de 2021, contraste padrão).
import {SchemeTonalSpot, Hct, MaterialDynamicColors, hexFromArgb, argbFromHex} from '@material/material-color-utilities';
const m = new MaterialDynamicColors();
const extras = ['shadow', 'scrim', 'surfaceTint', 'surfaceVariant'];
const saida = {};
for (const semente of ['#F97806', '#4285F4', '#E8D44D', '#00A86B']) {
  saida[semente] = {};
  for (const [nome, escuro] of [['escuro', true], ['claro', false]]) {
    const s = new SchemeTonalSpot(Hct.fromInt(argbFromHex(semente)), escuro, 0);
    const cores = {};
    for (const c of [...m.allColors, ...extras.map((e) => m[e]())]) {
      if (!c || c.name.endsWith('_dim') && !c.name.includes('fixed') && c.name !== 'surface_dim') continue;
      cores[c.name] = hexFromArgb(c.getArgb(s)).toUpperCase();
    }
    saida[semente][nome] = cores;
  }
}
console.log(JSON.stringify(saida, null, 2));
