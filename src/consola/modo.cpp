/*
 * Holds one process-wide flag in an atomic: the release store pairs with the acquire load, so any
 * thread may read it without a lock.
 */
#include "consola/modo.hpp"

#include <atomic>

namespace tavro::consola {

namespace {
std::atomic<bool> g_frase_por_stdin{false};
}

void fijar_frase_por_stdin(bool valor) { g_frase_por_stdin.store(valor, std::memory_order_release); }
bool frase_por_stdin() { return g_frase_por_stdin.load(std::memory_order_acquire); }

}  // namespace tavro::consola
