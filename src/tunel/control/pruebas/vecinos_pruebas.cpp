/*
 * Checks how control neighbours are chosen, first as a pure election and then through the state
 * kept in the plane. The Anillos tests compare elegir_en_anillos with a second, slower model
 * written here: en_orden sorts the members as seen from one's own position and esperado walks that
 * order. The Vecinos tests drive recalcular_vecinos_control and marcar_conectado over a list of
 * present members, and watch the resulting sets, the randomly drawn member and the links
 * requested.
 */
#include <algorithm>
#include <set>

#include "comun.hpp"
#include "identidad/derivaciones.hpp"
#include "tunel/control/recalcular.hpp"

namespace tavro::control::pruebas {
namespace {

std::vector<Id> ids(std::uint16_t desde, std::size_t n) {
  std::vector<Id> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(llaves(static_cast<std::uint16_t>(desde + i)).publica);
  return v;
}

std::set<Id> conjunto(const std::vector<Id>& v) { return {v.begin(), v.end()}; }

// El anillo visto desde `propio` hacia delante o hacia atrás, según la
// distancia cíclica de los hashes (sin buscar su posición en la lista).
std::vector<Id> en_orden(const Id& id_red, std::uint8_t anillo, const Id& propio, const std::vector<Id>& otros,
                         bool adelante) {
  const auto h0 = identidad::hash_de_anillo(id_red, anillo, propio);
  // The flag sorts first, and false goes before true, so members reached without wrapping round
  // the ring precede those beyond the wrap. With own hash 50 and others 20, 60 and 90, forward
  // gives 60, 90, 20 and backward gives 20, 90, 60.
  std::vector<std::tuple<bool, Id, Id>> claves;
  for (const auto& c : otros) {
    const auto h = identidad::hash_de_anillo(id_red, anillo, c);
    if (adelante) {
      claves.emplace_back(h < h0, h, c);
    } else {
      // Hacia atrás: primero los de hash menor, del más cercano al más lejano.
      Id inverso, id_inverso;
      // Subtracting each byte from 255 reverses the lexicographic order, so one ascending sort
      // also serves the backward direction: 90 becomes 165 and 60 becomes 195, and 90 comes out
      // first. The id is reversed too, so that ties between hashes also run backwards.
      for (std::size_t i = 0; i < 32; ++i) {
        inverso[i] = static_cast<std::uint8_t>(255 - h[i]);
        id_inverso[i] = static_cast<std::uint8_t>(255 - c[i]);
      }
      claves.emplace_back(!(h < h0), inverso, id_inverso);
    }
  }
  std::sort(claves.begin(), claves.end());
  std::vector<Id> r;
  for (const auto& [_, h, c] : claves) {
    if (adelante) {
      r.push_back(c);
    } else {
      Id id;
      // Undoes the complement to recover the real id.
      for (std::size_t i = 0; i < 32; ++i) id[i] = static_cast<std::uint8_t>(255 - c[i]);
      r.push_back(id);
    }
  }
  return r;
}

struct Esperado {
  std::set<Id> objetivos, vecinos;
};

Esperado esperado(const Id& id_red, const Id& propio, const std::vector<Id>& otros, const std::set<Id>& caidos) {
  Esperado e;
  // Three rings in two directions make six walks. Each stops at its first reachable member, the
  // objective, and records at most the first two fallen ones it skips. That bounds the result to 6
  // objectives and 12 neighbours.
  for (std::uint8_t anillo = 0; anillo < 3; ++anillo) {
    for (const bool adelante : {true, false}) {
      std::size_t saltados = 0;
      for (const auto& c : en_orden(id_red, anillo, propio, otros, adelante)) {
        if (!caidos.count(c)) {
          e.objetivos.insert(c);
          break;
        }
        if (saltados++ < 2) e.vecinos.insert(c);
      }
    }
  }
  std::set<Id> alcanzables;
  for (const auto& c : otros)
    if (!caidos.count(c)) alcanzables.insert(c);
  // With six or fewer reachable members the rings no longer decide: all of them become objectives.
  // The neighbours collected above stay as they are.
  if (alcanzables.size() < 7) e.objetivos = alcanzables;
  return e;
}

TEST(Anillos, TablaDeElecciones) {
  const RedDePrueba red;
  const Id propio = llaves(2).publica;
  const auto veinte = ids(100, 20);
  const auto seis = ids(100, 6);
  struct Caso {
    const char* nombre;
    std::vector<Id> otros;
    std::vector<Id> caidos;
  };
  // The case of six reachable plus eight fallen has 14 members, and shows that the threshold of
  // seven counts reachable members and not all those present.
  const std::vector<Caso> casos = {
      {"solo", {}, {}},
      {"uno", ids(100, 1), {}},
      {"cinco, todos objetivos", ids(100, 5), {}},
      {"veinte sin caídos", veinte, {}},
      {"veinte con caídos", veinte, {veinte[0], veinte[3], veinte[4], veinte[7], veinte[11], veinte[12], veinte[19]}},
      {"seis alcanzables y caídos", [&] { auto v = seis; auto c = ids(300, 8); v.insert(v.end(), c.begin(), c.end()); return v; }(),
       ids(300, 8)},
      {"todos caídos", veinte, veinte},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto presentes = c.otros;
    presentes.push_back(propio);  // el propio equipo está en la tabla y nunca se elige
    const ConjuntoIds caidos(c.caidos.begin(), c.caidos.end());
    const auto r = elegir_en_anillos(red.id, propio, presentes, caidos);
    const auto e = esperado(red.id, propio, c.otros, conjunto(c.caidos));
    EXPECT_EQ(conjunto(r.objetivos), e.objetivos);
    EXPECT_EQ(conjunto(r.vecinos), e.vecinos);
    EXPECT_TRUE(std::is_sorted(r.objetivos.begin(), r.objetivos.end()));
    // With 20 others the inner expression gives 6, and with 5 it gives 5, which max raises to 6.
    EXPECT_LE(r.objetivos.size(), std::max<std::size_t>(6, c.otros.size() < 7 ? c.otros.size() : 6));
    EXPECT_LE(r.vecinos.size(), 12u);
    for (const auto& o : r.objetivos) EXPECT_FALSE(caidos.count(o));
    for (const auto& v : r.vecinos) EXPECT_TRUE(caidos.count(v));
  }
}

TEST(Anillos, ConSeisAlcanzablesTodosSonObjetivosYConSieteSoloLosDeLosAnillos) {
  const RedDePrueba red;
  const Id propio = llaves(2).publica;
  const auto seis = elegir_en_anillos(red.id, propio, ids(100, 6), {});
  EXPECT_EQ(seis.objetivos.size(), 6u);
  const auto muchos = elegir_en_anillos(red.id, propio, ids(100, 50), {});
  EXPECT_LE(muchos.objetivos.size(), 6u);
  // With nobody fallen and several members, the first one ahead and the first one behind on the
  // same ring are different, so there are at least two.
  EXPECT_GE(muchos.objetivos.size(), 2u);
}

class Vecinos : public ConRuntime {
 protected:
  // One's own id goes last in presentes. The tests count on that when they take or erase the first
  // element as another member, and when a loop stops one short of the end.
  Miembro yo_con(std::vector<Id> otros) {
    auto m = miembro(llaves(2), red.vacio());
    presentes = std::move(otros);
    presentes.push_back(m.id());
    return m;
  }
  RedDePrueba red;
  std::vector<Id> presentes;
};

TEST_F(Vecinos, UnSoloMiembroOUnoMas) {
  auto yo = yo_con({});
  recalcular_vecinos_control(*yo.plano, presentes);
  EXPECT_TRUE(yo.plano->vecinos.objetivos.empty());
  EXPECT_FALSE(yo.plano->vecinos.aleatorio.has_value());
  EXPECT_TRUE(yo.entorno->enlaces_asegurados.empty());

  const Id otro = llaves(50).publica;
  presentes.push_back(otro);
  recalcular_vecinos_control(*yo.plano, presentes);
  EXPECT_EQ(yo.plano->vecinos.objetivos, (ConjuntoIds{otro}));
  ASSERT_TRUE(yo.plano->vecinos.aleatorio.has_value());
  EXPECT_EQ(yo.plano->vecinos.aleatorio->first, otro);
  // The same member is both ring objective and random draw, yet its link is requested once.
  EXPECT_EQ(yo.entorno->enlaces_asegurados, std::vector<Id>{otro});
  EXPECT_EQ(clase_de_equipo(*yo.plano, otro), ClaseDeEquipo::objetivo);
  EXPECT_EQ(clase_de_equipo(*yo.plano, llaves(51).publica), ClaseDeEquipo::otro);

  // Lo mismo otra vez: nada nuevo, nada que asegurar.
  recalcular_vecinos_control(*yo.plano, presentes);
  EXPECT_EQ(yo.entorno->enlaces_asegurados.size(), 1u);
}

TEST_F(Vecinos, UnCaidoPasaAVecinoSinContarComoNuevoYVuelveAlConectar) {
  auto yo = yo_con(ids(100, 3));
  recalcular_vecinos_control(*yo.plano, presentes);
  EXPECT_EQ(yo.entorno->enlaces_asegurados.size(), 3u);
  const Id caido = presentes[0];
  marcar_conectado(*yo.plano, caido, false, presentes);
  EXPECT_EQ(clase_de_equipo(*yo.plano, caido), ClaseDeEquipo::vecino);
  // Still 3: the fallen member was an objective before the change, so moving it to neighbour does
  // not make it new.
  EXPECT_EQ(yo.entorno->enlaces_asegurados.size(), 3u);
  marcar_conectado(*yo.plano, caido, true, presentes);
  EXPECT_EQ(clase_de_equipo(*yo.plano, caido), ClaseDeEquipo::objetivo);
  EXPECT_TRUE(yo.plano->vecinos.inalcanzables.empty());
  // Un miembro que deja la tabla sale también de los inalcanzables.
  marcar_conectado(*yo.plano, caido, false, presentes);
  presentes.erase(presentes.begin());
  recalcular_vecinos_control(*yo.plano, presentes);
  EXPECT_TRUE(yo.plano->vecinos.inalcanzables.empty());
  EXPECT_EQ(clase_de_equipo(*yo.plano, caido), ClaseDeEquipo::otro);
}

TEST_F(Vecinos, ElMiembroAlAzarSeRenuevaSiFallaOCumpleSuHora) {
  auto yo = yo_con(ids(100, 30));
  yo.entorno->siguiente_azar = 7;
  recalcular_vecinos_control(*yo.plano, presentes);
  ASSERT_TRUE(yo.plano->vecinos.aleatorio.has_value());
  const auto primero = *yo.plano->vecinos.aleatorio;
  EXPECT_EQ(clase_de_equipo(*yo.plano, primero.first), ClaseDeEquipo::objetivo);

  // Falla su llamada: otro alcanzable ocupa su sitio.
  marcar_conectado(*yo.plano, primero.first, false, presentes);
  ASSERT_TRUE(yo.plano->vecinos.aleatorio.has_value());
  EXPECT_NE(yo.plano->vecinos.aleatorio->first, primero.first);
  const auto segundo = *yo.plano->vecinos.aleatorio;

  // Antes de la hora se queda; pasada la hora se vuelve a sortear.
  yo.entorno->adelanto += 3599s;
  recalcular_vecinos_control(*yo.plano, presentes);
  EXPECT_EQ(*yo.plano->vecinos.aleatorio, segundo);
  yo.entorno->adelanto += 2s;
  recalcular_vecinos_control(*yo.plano, presentes);
  // Compares the instant and not the id, because a new draw may land on the same member.
  EXPECT_EQ(yo.plano->vecinos.aleatorio->second, yo.entorno->monotono());
}

TEST_F(Vecinos, TodosCaidosNoDejanObjetivosNiMiembroAlAzar) {
  auto yo = yo_con(ids(100, 20));
  // The bound i + 1 leaves out the last element, one's own id. Each call recalculates, so the sets
  // shrink step by step.
  for (std::size_t i = 0; i + 1 < presentes.size(); ++i) marcar_conectado(*yo.plano, presentes[i], false, presentes);
  EXPECT_TRUE(yo.plano->vecinos.objetivos.empty());
  EXPECT_FALSE(yo.plano->vecinos.aleatorio.has_value());
  EXPECT_LE(yo.plano->vecinos.vecinos.size(), 12u);
  EXPECT_FALSE(yo.plano->vecinos.vecinos.empty());
}

}  // namespace
}  // namespace tavro::control::pruebas
