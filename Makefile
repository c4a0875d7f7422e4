# The two commands of this project. Both install what is missing, then configure and build.
BUILD_DIR := build
BUILD_TYPE ?= RelWithDebInfo
export CCACHE_DIR ?= $(HOME)/.cache/vorn-studio-ccache
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G
# Paths relative to the checkout, so another clone of the project (CI) reuses the same cache entries.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

# The sanitizer build keeps a folder of its own: its objects never mix with the everyday build's.
SANITIZE_BUILD_DIR := build-sanitize
# Every sanitizer report fails the test that made it. Leaks are reported too, except those of the
# system libraries named in the suppressions files.
SANITIZE_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/scripts/ubsan.supp
# Parallel compile and test jobs; empty lets the build tool and ctest take every core.
JOBS ?=

.PHONY: run test test-sanitize

run:
	@./scripts/install-deps
	@$(MAKE) --no-print-directory -f Makefile.build BUILD_DIR=$(BUILD_DIR) BUILD_TYPE=$(BUILD_TYPE) build
	@./scripts/register-desktop-entry $(BUILD_DIR)
	./$(BUILD_DIR)/bin/vorn-studio $(if $(VORN_API_BASE_URL),,--vorn-verification-mode)

test:
	@./scripts/install-deps
	@$(MAKE) --no-print-directory -f Makefile.build BUILD_DIR=$(BUILD_DIR) BUILD_TYPE=$(BUILD_TYPE) build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$$(nproc) --timeout 300

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (slower; CI does not run it).
test-sanitize:
	@./scripts/install-deps
	@$(MAKE) --no-print-directory -f Makefile.build BUILD_DIR=$(SANITIZE_BUILD_DIR) BUILD_TYPE=$(BUILD_TYPE) \
	  CONFIGURE_FLAGS=-DVORN_SANITIZE=ON JOBS=$(JOBS) build
	cd $(SANITIZE_BUILD_DIR) && QT_QPA_PLATFORM=offscreen $(SANITIZE_ENV) \
	  ctest --output-on-failure -j$(if $(JOBS),$(JOBS),$$(nproc)) --timeout 1200
