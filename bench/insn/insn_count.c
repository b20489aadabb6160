/* A qemu TCG plugin that counts the guest instructions a program executes:
 * every translated block, when it is translated, gets an inline add of its
 * instruction count to one counter, so each execution of the block adds its
 * length. The total goes to stderr at exit, as "guest instructions: N".
 * Load it with qemu-aarch64 -plugin ./insn_count.so PROGRAM.
 *
 * Debian 12's qemu packages load plugins but ship no qemu-plugin.h, so the
 * few declarations this file uses are written out here; they are those of
 * qemu's plugin API version 1, the version Debian 12's qemu 7.2 provides.
 * qemu refuses a plugin whose declared version it does not support. The add
 * is not atomic: the count is exact for a single-threaded guest. Debian 13's
 * qemu-user 10 is linked statically and loads no plugins at all; there
 * scripts/arm64_insn.sh counts from qemu's log instead (tb_count.awk). */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t, struct qemu_plugin_tb*);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t, void*);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, qemu_plugin_vcpu_tb_trans_cb_t);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb*, enum qemu_plugin_op, void*,
                                              uint64_t);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb*);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t, void*);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

static uint64_t executed;

static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed,
                                           qemu_plugin_tb_n_insns(tb));
}

static void onExit(qemu_plugin_id_t id, void* unused) {
  (void)id, (void)unused;
  fprintf(stderr, "guest instructions: %" PRIu64 "\n", executed);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const qemu_info_t* info, int argc,
                                                               char** argv) {
  (void)info, (void)argv;
  if (argc != 0) return 1; /* it takes no arguments: fail the load, not guess */
  qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
  qemu_plugin_register_atexit_cb(id, onExit, NULL);
  return 0;
}
