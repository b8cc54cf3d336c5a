// La regla del cortafuegos en Linux: una regla de nftables en la tabla
// persistente `inet tavro_cortafuegos` (a diferencia de las sesiones de
// filtrado, esta sobrevive al proceso, como la regla de Windows). Lo que la
// regla de Windows guarda como propiedades va en su comentario.

#include <nftables/libnftables.h>

#include <charconv>
#include <sstream>
#include <vector>

#include "tavro_windows/regla_cortafuegos.hpp"

namespace tavro::windows {

namespace {

constexpr const char* TABLA = "tavro_cortafuegos";

// Owns one libnftables context whose output and errors go to memory buffers instead of the
// process's standard streams. It can't be copied, since two destructors would free the same
// context.
class Nft {
 public:
  Nft() : ctx_(nft_ctx_new(NFT_CTX_DEFAULT)) {
    nft_ctx_buffer_output(ctx_);
    nft_ctx_buffer_error(ctx_);
    // Makes listings end each rule with "# handle N", which listar needs and without which quitar
    // could not name a rule to delete.
    nft_ctx_output_set_flags(ctx_, NFT_CTX_OUTPUT_HANDLE);
  }
  ~Nft() { nft_ctx_free(ctx_); }
  Nft(const Nft&) = delete;
  Nft& operator=(const Nft&) = delete;

  // Runs one command or a batch of lines and returns a copy of the output, because the context
  // reuses its buffer on the next command. On failure the error carries the text from nftables
  // without its trailing newlines.
  Resultado<std::string> ejecutar(const std::string& orden) {
    if (nft_run_cmd_from_buffer(ctx_, orden.c_str()) != 0) {
      std::string e = nft_ctx_get_error_buffer(ctx_);
      while (!e.empty() && e.back() == '\n') e.pop_back();
      return Error::sistema(e.empty() ? "nftables rechazó la orden" : e, Categoria::otra, 0);
    }
    return std::string(nft_ctx_get_output_buffer(ctx_));
  }

 private:
  nft_ctx* ctx_;
};

// A rule read back from nftables plus the chain and handle needed to delete it.
struct ReglaListada {
  ReglaCortafuegos regla;
  std::string cadena;
  std::string handle;
};

// El nombre va dentro de un texto entre comillas de nftables: sin comillas,
// barras inversas ni controles, y corto (el comentario admite 128 bytes).
Hecho validar_nombre(std::string_view nombre) {
  if (nombre.empty() || nombre.size() > 96)
    return Error::mensaje("nombre de regla inválido", Categoria::entrada_invalida);
  for (unsigned char c : nombre)
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F)
      return Error::mensaje("nombre de regla inválido", Categoria::entrada_invalida);
  return {};
}

// Packs the properties into one text that de_comentario can split again. Direction 1, action 1,
// protocol 17, active, package P and name N give "tavro|1|1|17|1|P|N". The field order must match
// in both functions.
std::string comentario(const ReglaCortafuegos& r) {
  return "tavro|" + std::to_string(r.direccion) + "|" + std::to_string(r.accion) + "|" + std::to_string(r.protocolo) +
         "|" + (r.activa ? "1" : "0") + "|" + r.paquete + "|" + r.nombre;
}

// Reverses comentario, and returns nothing for comments that don't have its shape, so rules
// written by others in these chains are passed over.
std::optional<ReglaCortafuegos> de_comentario(std::string_view c) {
  std::vector<std::string_view> partes;
  // Cuts six fields and leaves the rest as the name. As the name comes last it may itself contain
  // '|': "tavro|1|1|17|1|P|a|b" gives the name "a|b".
  for (int k = 0; k < 6; ++k) {
    const auto p = c.find('|');
    if (p == std::string_view::npos) return std::nullopt;
    partes.push_back(c.substr(0, p));
    c.remove_prefix(p + 1);
  }
  if (partes[0] != "tavro") return std::nullopt;
  ReglaCortafuegos r;
  // The whole field must be digits that from_chars consumes: "17" passes, "17x" and an empty field
  // don't.
  auto numero = [](std::string_view t, std::int32_t& v) {
    return std::from_chars(t.data(), t.data() + t.size(), v).ptr == t.data() + t.size() && !t.empty();
  };
  if (!numero(partes[1], r.direccion) || !numero(partes[2], r.accion) || !numero(partes[3], r.protocolo))
    return std::nullopt;
  r.activa = partes[4] == "1";
  r.paquete = partes[5];
  r.nombre = c;
  r.agrupacion = "Tavro";
  return r;
}

class ColeccionNft final : public ReglasDelCortafuegos {
 public:
  Resultado<std::optional<ReglaCortafuegos>> buscar(std::string_view nombre) override {
    for (auto& l : listar())
      if (l.regla.nombre == nombre) return std::optional<ReglaCortafuegos>(std::move(l.regla));
    return std::optional<ReglaCortafuegos>();
  }

  // Deletes each rule with this name in either chain, and succeeds if there is none. listar
  // returns a copied list, so deleting while looping is harmless to the iteration.
  Hecho quitar(std::string_view nombre) override {
    for (const auto& l : listar())
      if (l.regla.nombre == nombre)
        TAVRO_COMPROBAR(nft_.ejecutar("delete rule inet " + std::string(TABLA) + " " + l.cadena + " handle " + l.handle));
    return {};
  }

  // Adds without replacing: a second call with the same name leaves two rules, so
  // asegurar_regla_cortafuegos calls quitar first.
  Hecho anadir(const ReglaCortafuegos& r) override {
    TAVRO_COMPROBAR(validar_nombre(r.nombre));
    const std::string t = TABLA;
    // "add table" and "add chain" accept what already exists, so the batch works on the first run
    // and on later ones.
    std::string lote = "add table inet " + t + "\n" + "add chain inet " + t +
                       " entrada { type filter hook input priority filter; policy accept; }\n" + "add chain inet " +
                       t + " salida { type filter hook output priority filter; policy accept; }\n";
    const char* cadena = r.direccion == DIRECCION_SALIDA ? "salida" : "entrada";
    // An inactive rule only counts packets and gives no verdict, so it stays listed without
    // affecting traffic. An active one accepts for ACCION_PERMITIR and drops for other actions.
    const char* veredicto = !r.activa ? "counter" : r.accion == ACCION_PERMITIR ? "accept" : "drop";
    lote += "add rule inet " + t + " " + cadena + " meta l4proto " + std::to_string(r.protocolo) + " " + veredicto +
            " comment \"" + comentario(r) + "\"\n";
    TAVRO_COMPROBAR(nft_.ejecutar(lote));
    return {};
  }

 private:
  std::vector<ReglaListada> listar() {
    std::vector<ReglaListada> r;
    for (const char* cadena : {"entrada", "salida"}) {
      auto salida = nft_.ejecutar("list chain inet " + std::string(TABLA) + " " + cadena);
      if (!salida.ok()) continue;  // sin tabla o sin cadena: sin reglas
      std::istringstream lineas(*salida);
      std::string linea;
      while (std::getline(lineas, linea)) {
        // Only lines with both a comment and a handle are rules of interest; the chain's own
        // header has a handle but no comment.
        const auto c = linea.find("comment \"");
        // The handle is printed last, so searching from the end skips a "# handle " inside the
        // rule's name.
        const auto h = linea.rfind("# handle ");
        if (c == std::string::npos || h == std::string::npos) continue;
        const auto fin = linea.find('"', c + 9);
        if (fin == std::string::npos) continue;
        // The 9 is the length of `comment "`, so the slice starts after the opening quote and
        // stops before the closing one.
        auto regla = de_comentario(std::string_view(linea).substr(c + 9, fin - c - 9));
        if (regla) r.push_back({std::move(*regla), cadena, linea.substr(h + 9)});
      }
    }
    return r;
  }

  Nft nft_;
};

// nftables needs no per-thread setup, so entrar and salir do nothing, and each call to reglas
// opens its own context.
class AlmacenNft final : public AlmacenDeReglas {
 public:
  Hecho entrar() override { return {}; }
  void salir() override {}
  Resultado<std::unique_ptr<ReglasDelCortafuegos>> reglas() override {
    return std::unique_ptr<ReglasDelCortafuegos>(std::make_unique<ColeccionNft>());
  }
};

}  // namespace

AlmacenDeReglas& almacen_de_reglas_del_sistema() {
  static AlmacenNft a;
  return a;
}

}  // namespace tavro::windows
