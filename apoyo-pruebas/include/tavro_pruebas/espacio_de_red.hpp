#pragma once
// Espacios de red propios para las pruebas de Linux que necesitan paquetes de
// verdad (root e `ip netns`). Cada espacio lleva el pid en el nombre, porque
// ctest corre los casos en procesos a la vez, y se borra al destruirse,
// también cuando la prueba falla.
//
//   EspacioDeRed a("pa"), b("pb");
//   if (!a.listo() || !b.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
//   a.en([&] { ... });  // en un hilo que entró en el espacio

#if !defined(_WIN32)

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace tavro::pruebas {

// Una orden de la prueba (texto fijo de la propia prueba), sin su salida.
inline bool orden(const std::string& o) { return std::system((o + " >/dev/null 2>&1").c_str()) == 0; }

class EspacioDeRed {
 public:
  explicit EspacioDeRed(const std::string& nombre)
      : nombre_("tavro-" + nombre + "-" + std::to_string(::getpid())) {
    listo_ = ::geteuid() == 0 && orden("ip netns add " + nombre_) && orden("ip -n " + nombre_ + " link set lo up");
  }
  ~EspacioDeRed() {
    if (listo_) orden("ip netns del " + nombre_);
  }
  EspacioDeRed(const EspacioDeRed&) = delete;
  EspacioDeRed& operator=(const EspacioDeRed&) = delete;

  bool listo() const { return listo_; }
  const std::string& nombre() const { return nombre_; }
  // "ip -n <nombre> " delante de una orden de ip.
  bool ip(const std::string& resto) const { return orden("ip -n " + nombre_ + " " + resto); }

  // Corre `f` en un hilo que entró en el espacio; lo que cree allí (sockets,
  // tablas de nftables) sigue en el espacio aunque se use desde otro hilo.
  template <class F>
  auto en(F f) const {
    using R = std::invoke_result_t<F>;
    auto entrar = [&] {
      const int fd = ::open(("/run/netns/" + nombre_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) std::abort();
      ::close(fd);
    };
    if constexpr (std::is_void_v<R>) {
      std::thread h([&] {
        entrar();
        f();
      });
      h.join();
    } else {
      std::optional<R> r;
      std::thread h([&] {
        entrar();
        r.emplace(f());
      });
      h.join();
      return std::move(*r);
    }
  }

 private:
  std::string nombre_;
  bool listo_ = false;
};

// Un par veth entre dos espacios, con nombres cortos (a lo sumo 15 bytes).
inline bool unir_con_veth(const EspacioDeRed& a, const std::string& va, const EspacioDeRed& b, const std::string& vb) {
  return orden("ip link add " + va + " netns " + a.nombre() + " type veth peer name " + vb + " netns " + b.nombre()) &&
         a.ip("link set " + va + " up") && b.ip("link set " + vb + " up");
}

}  // namespace tavro::pruebas

#endif
