#include "registro/anexo.hpp"

namespace tavro::registro {

ArchivoAnexo& ArchivoAnexo::operator=(ArchivoAnexo&& otro) noexcept {
  if (this != &otro) {
    cerrar();
    manejador_ = otro.manejador_;
    otro.manejador_ = invalido;
  }
  return *this;
}

}  // namespace tavro::registro
