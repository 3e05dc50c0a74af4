# A release: every file a player downloads, made by the presets that make each and gathered in
# dist/ with a SHA256SUMS (make-dist.sh), then checked as a player uses each. This build itself
# is the game as built here, with the fixed clock, which the static games must equal.
set(STOCKGAME_DIST ${PROJECT_SOURCE_DIR}/dist)
add_custom_target(dist ALL
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/release/make-dist.sh ${PROJECT_VERSION} ${STOCKGAME_DIST}
  USES_TERMINAL
  COMMENT "Every file of stockgame ${PROJECT_VERSION}, in ${STOCKGAME_DIST}")

enable_testing()
set(npm ${PROJECT_SOURCE_DIR}/build/web/web/npm)
add_test(NAME release-sums COMMAND sha256sum -c SHA256SUMS WORKING_DIRECTORY ${STOCKGAME_DIST})
add_test(NAME release-linux
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/release/check-linux.sh ${STOCKGAME_DIST}
          ${PROJECT_VERSION} $<TARGET_FILE:stockgame_fixed_clock>)
add_test(NAME release-pages
  COMMAND node --test ${PROJECT_SOURCE_DIR}/tests/web/release_test.cjs)
set_tests_properties(release-pages PROPERTIES ENVIRONMENT
  "STOCKGAME_DIST=${STOCKGAME_DIST};STOCKGAME_VERSION=${PROJECT_VERSION};STOCKGAME_NPM=${npm};STOCKGAME_PAGE=${PROJECT_SOURCE_DIR}/build/web/page")
# The source archive, built and played as the README's quick start says.
add_test(NAME release-source
  COMMAND ${PROJECT_SOURCE_DIR}/tests/docs/quick-start.sh
          ${STOCKGAME_DIST}/stockgame-${PROJECT_VERSION}.tar.gz)
