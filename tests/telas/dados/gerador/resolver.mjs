// O pacote 0.4.0 importa alguns módulos sem a extensão .js, o que o Node em modo ESM recusa.
export async function resolve(especificador, contexto, proximo) {
  try { return await proximo(especificador, contexto); }
  catch (e) {
    if (especificador.startsWith('.') && !especificador.endsWith('.js')) return proximo(especificador + '.js', contexto);
    throw e;
  }
}
