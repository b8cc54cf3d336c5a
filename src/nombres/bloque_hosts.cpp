#include "nombres/bloque_hosts.hpp"

#include <vector>

#include "nombres/archivo_hosts.hpp"
#include "tavro/unicode.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::nombres {

namespace {

// Las líneas con su LF; la última puede no tenerlo.
std::vector<std::string_view> lineas(std::string_view texto) {
  std::vector<std::string_view> r;
  std::size_t i = 0;
  while (i < texto.size()) {
    auto fin = texto.find('\n', i);
    fin = fin == std::string_view::npos ? texto.size() : fin + 1;
    r.push_back(texto.substr(i, fin - i));
    i = fin;
  }
  return r;
}

}  // namespace

std::string contenido_con_bloque(std::string_view viejo, std::string_view bloque) {
  const auto ls = lineas(viejo);
  // Una marca de inicio abre bloque solo si la próxima marca tras ella es una
  // de fin. Si no (alguien borró la de fin, o una escritura se cortó), es una
  // línea más y lo que la sigue son líneas de otros. Y como lo próximo tras
  // ella será la marca de inicio del bloque que se escribe ahora al final,
  // tampoco en la vuelta siguiente se empareja con la marca de fin de ese.
  std::vector<bool> abre(ls.size(), false);
  bool fin_despues = false;
  for (std::size_t k = ls.size(); k-- > 0;) {
    if (ls[k] == MARCA_FIN) {
      fin_despues = true;
    } else if (ls[k] == MARCA_INICIO) {
      abre[k] = fin_despues;
      fin_despues = false;
    }
  }

  std::string nuevo;
  nuevo.reserve(viejo.size() + bloque.size() + 1);
  bool dentro = false;
  for (std::size_t k = 0; k < ls.size(); ++k) {
    const auto l = ls[k];
    if (l == MARCA_INICIO && abre[k]) {
      dentro = true;
    } else if (l == MARCA_FIN) {
      dentro = false;  // también una de fin suelta, fuera de un bloque
    } else if (!dentro) {
      nuevo += l;
    }
  }
  if (!bloque.empty()) {
    if (!nuevo.empty() && nuevo.back() != '\n') nuevo += '\n';
    nuevo += bloque;
  }
  return nuevo;
}

std::size_t primer_byte_distinto(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

Hecho reescribir_bloque_hosts(const std::filesystem::path& ruta, std::string_view bloque) {
  const auto texto_ruta = texto_de_ruta(ruta);
  auto abierto = windows::abrir_sin_enlaces(texto_ruta, windows::LECTURA_DE_ARCHIVO | windows::ESCRITURA_DE_ARCHIVO,
                                            windows::Disposicion::abrir_existente, nullptr,
                                            windows::COMPARTIR_LECTURA);
  if (!abierto.ok()) return std::move(abierto).error().contexto("no se pudo abrir " + texto_ruta);
  auto h = std::move(abierto).valor();
  TAVRO_PROBAR(const auto viejo, archivo::leer_todo(h));
  if (!unicode::utf8_valido(viejo))
    return Error::mensaje("stream did not contain valid UTF-8", Categoria::datos_invalidos);
  const auto nuevo = contenido_con_bloque(viejo, bloque);
  if (nuevo == viejo) return {};
  const auto desde = primer_byte_distinto(viejo, nuevo);
  const std::span<const std::uint8_t> resto(reinterpret_cast<const std::uint8_t*>(nuevo.data()) + desde,
                                            nuevo.size() - desde);
  TAVRO_COMPROBAR(archivo::escribir_desde(h, desde, resto));
  TAVRO_COMPROBAR(archivo::truncar(h, nuevo.size()));
  return windows::sistema::volcar(h.valor());
}

}  // namespace tavro::nombres
