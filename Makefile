# The two commands of this project. Both install what is missing, then configure and build.
BUILD_DIR := build
BUILD_TYPE ?= RelWithDebInfo
export CCACHE_DIR ?= $(HOME)/.cache/vorn-studio-ccache
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G
# Paths relative to the checkout, so another clone of the project (CI) reuses the same cache entries.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: run test

run:
	@./scripts/install-deps
	@$(MAKE) --no-print-directory -f Makefile.build BUILD_DIR=$(BUILD_DIR) BUILD_TYPE=$(BUILD_TYPE) build
	./$(BUILD_DIR)/bin/vorn-studio $(if $(VORN_API_BASE_URL),,--vorn-verification-mode)

test:
	@./scripts/install-deps
	@$(MAKE) --no-print-directory -f Makefile.build BUILD_DIR=$(BUILD_DIR) BUILD_TYPE=$(BUILD_TYPE) build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$$(nproc) --timeout 300
