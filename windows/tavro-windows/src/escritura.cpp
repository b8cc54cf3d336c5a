/*
 * Saves bytes to a file that is created with private permissions from the start. The parent folder
 * is prepared first, then the file is created as new, written, flushed and closed. In atomic mode
 * all this happens on a temporary beside the destination, which finally replaces it. A failure
 * after creation removes the file that was created.
 */
#include "tavro_windows/escritura.hpp"

#include <fmt/format.h>

#include "tavro_windows/archivos.hpp"
#include "tavro_windows/descriptor.hpp"

namespace tavro::windows {

std::filesystem::path ruta_temporal(const std::filesystem::path& destino, std::uint64_t pid) {
  auto r = destino;
  // Appends to the name instead of adding a component: conf.json with pid 42 gives
  // conf.json.tmp42, in the same folder, so the replacement is a plain rename.
  r += fmt::format(".tmp{}", pid);
  return r;
}

namespace {

bool bajo(const std::filesystem::path& ruta, const std::filesystem::path& carpeta) {
  const auto relativa = ruta.lexically_normal().lexically_relative(carpeta.lexically_normal());
  // Compares whole components without touching the disk. The folder itself counts as inside, since
  // its relative path is a single dot.
  return !relativa.empty() && *relativa.begin() != "..";
}

Hecho preparar_padre(const std::filesystem::path& padre) {
  const std::string texto = texto_de_ruta(padre);
  const std::filesystem::path programa = std::filesystem::u8path(carpeta_de_programa());
  if (bajo(padre, programa)) {
    std::error_code ec;
    const bool existe = std::filesystem::exists(programa, ec);
    if (ec) return Error::sistema(ec.message(), Categoria::otra, ec.value()).contexto(fmt::format("no se pudo crear {}", texto));
    // A missing program folder is created by its own routine before the general one gets to build
    // the path through it.
    if (!existe) {
      auto r = preparar_carpeta_de_datos();
      if (!r) return std::move(r).error().contexto(fmt::format("no se pudo crear {}", texto));
    }
  }
  auto r = crear_carpetas_privadas(texto);
  if (!r) return std::move(r).error().contexto(fmt::format("no se pudo crear {}", texto));
  return {};
}

}  // namespace

Hecho guardar_archivo(const std::filesystem::path& destino, std::span<const std::uint8_t> bytes, bool atomico) {
  const auto padre = destino.parent_path();
  if (!padre.empty()) TAVRO_COMPROBAR(preparar_padre(padre));

  const auto creado = atomico ? ruta_temporal(destino, sistema::id_de_proceso()) : destino;
  const std::string texto_creado = texto_de_ruta(creado);
  // Un temporario de este mismo pid solo puede quedar de un proceso anterior
  // que murió a medias: si se dejara, toda escritura posterior de un proceso
  // con este pid fallaría al crearlo como nuevo.
  if (atomico) (void)sistema::borrar_archivo(creado);

  TAVRO_PROBAR(auto descriptor, descriptor_privado(false).contexto(fmt::format("no se pudo crear {}", texto_creado)));
  auto abierto =
      abrir_sin_enlaces(texto_creado, ESCRITURA_DE_ARCHIVO, Disposicion::crear_nuevo, &descriptor, COMPARTIR_LECTURA);
  // Returns without deleting anything: if creation failed because the file already exists, that
  // file belongs to someone else. Without atomic mode, an existing destination therefore makes the
  // save fail.
  if (!abierto) return std::move(abierto).error().contexto(fmt::format("no se pudo crear {}", texto_creado));

  auto escribir = [&]() -> Hecho {
    Handle h = std::move(abierto).valor();
    TAVRO_COMPROBAR(sistema::escribir_todo(h.valor(), bytes));
    // Flushed before the rename, so the destination's name never points to contents still missing
    // from disk.
    TAVRO_COMPROBAR(sistema::volcar(h.valor()));
    // Closed before replacing, because Windows refuses to rename a file held open without delete
    // sharing.
    h.cerrar();
    if (atomico) TAVRO_COMPROBAR(sistema::reemplazar(creado, destino));
    return {};
  };
  auto r = escribir();
  if (!r) {
    (void)sistema::borrar_archivo(creado);
    return std::move(r).error().contexto(fmt::format("no se pudo escribir {}", texto_de_ruta(destino)));
  }
  return {};
}

}  // namespace tavro::windows
