/*
 * Wraps the Win32 calls used when launching processes: reading environment variables, duplicating
 * handles and holding a process attribute list. Failed calls come back as ultimo_error(), except
 * in leer_variable, where a missing or unusable value is an empty optional. ListaAtributos owns
 * the memory that Windows initialises, and its flag iniciada_ travels with that memory so that
 * each list is deleted once.
 */
#include "win.hpp"

#include "tavro_windows/procesos.hpp"

namespace tavro::windows {

std::optional<std::string> leer_variable(const std::string& nombre) {
  const std::u16string ancha = a_utf16(nombre);
  ::SetLastError(ERROR_SUCCESS);
  // Without a buffer the call returns the size with the terminator; the second call returns the
  // length without it. For "abc" that is 4, then 3, so largo >= necesario means the value grew
  // between the calls.
  const DWORD necesario = ::GetEnvironmentVariableW(ancho(ancha), nullptr, 0);
  if (necesario == 0) return std::nullopt;
  std::u16string valor(necesario, u'\0');
  const DWORD largo = ::GetEnvironmentVariableW(ancho(ancha), reinterpret_cast<wchar_t*>(valor.data()), necesario);
  if (largo == 0 || largo >= necesario) return std::nullopt;
  valor.resize(largo);
  // Un sustituto suelto no es Unicode válido: la variable se omite.
  for (std::size_t i = 0; i < valor.size(); ++i) {
    const char16_t u = valor[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < valor.size() && valor[i + 1] >= 0xDC00 && valor[i + 1] <= 0xDFFF) {
      // Steps over the low half of a valid pair, which would otherwise be taken for a loose
      // surrogate on the next turn.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return de_utf16(valor);
}

Resultado<Handle> duplicar_handle(const Handle& handle, bool heredable) {
  HANDLE copia = nullptr;
  // DUPLICATE_SAME_ACCESS makes Windows ignore the access argument, hence the 0. The source handle
  // stays open.
  if (!::DuplicateHandle(::GetCurrentProcess(), static_cast<HANDLE>(handle.win()), ::GetCurrentProcess(), &copia, 0,
                         heredable ? TRUE : FALSE, DUPLICATE_SAME_ACCESS))
    return ultimo_error();
  return Handle(copia);
}

Resultado<ListaAtributos> ListaAtributos::iniciar(std::uint32_t cuantos) {
  SIZE_T largo = 0;
  // La primera llamada falla a propósito y da el tamaño.
  ::InitializeProcThreadAttributeList(nullptr, cuantos, 0, &largo);
  ListaAtributos lista;
  // Rounds up to units of 8 bytes and adds one: 48 bytes give 55 / 8 + 1 = 7 elements. The extra
  // one keeps the buffer non-empty even if largo stayed 0.
  lista.palabras_.assign((largo + 7) / 8 + 1, 0);
  if (!::InitializeProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lista.puntero()), cuantos, 0,
                                           &largo))
    return ultimo_error();
  lista.iniciada_ = true;
  return lista;
}

ListaAtributos::ListaAtributos(ListaAtributos&& otra) noexcept
    : palabras_(std::move(otra.palabras_)), iniciada_(otra.iniciada_) {
  // The flag was only copied, so it must be cleared here or both objects would delete the same
  // list.
  otra.palabras_.clear();
  otra.iniciada_ = false;
}

ListaAtributos& ListaAtributos::operator=(ListaAtributos&& otra) noexcept {
  if (this != &otra) {
    // The list already held must be deleted before its memory is replaced.
    liberar();
    palabras_ = std::move(otra.palabras_);
    iniciada_ = otra.iniciada_;
    otra.palabras_.clear();
    otra.iniciada_ = false;
  }
  return *this;
}

void ListaAtributos::liberar() noexcept {
  // Deletion comes before clear() because Windows still reads the buffer.
  if (iniciada_) ::DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(puntero()));
  iniciada_ = false;
  palabras_.clear();
  palabras_.shrink_to_fit();
}

}  // namespace tavro::windows
