# The environment the test binaries run in, sourced by the scripts that run
# them; root and build must be set.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A race report fails the test that caused it; what the uninstrumented system
# libraries do themselves is not watched (see the suppression file).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/tests/support/tsan.supp"
export GTEST_COLOR=no
# No accessibility bridge: under Xvfb there is no accessibility bus for GTK to
# reach, and the bridge's attempt (over libdbus) leaves blocks behind.
export NO_AT_BRIDGE=1
# GUI tests never touch the user's settings or data folders. The program keeps
# its data and file cache below the home folder instead: every test binary makes
# a fresh home folder of its own below XDG_CACHE_HOME (tests/support/TestMainWx.cpp).
export XDG_CONFIG_HOME="$build/home/config" XDG_DATA_HOME="$build/home/data" XDG_CACHE_HOME="$build/home/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
