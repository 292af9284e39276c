# An install into a staging root carries the notices inside each bundle and beside the app.
add_test(NAME install_carries_notices
    COMMAND sh -c "set -e; root=$(mktemp -d); trap 'rm -rf \"$root\"' EXIT; \
DESTDIR=\"$root\" \"$1\" --install \"$2\" >/dev/null; \
for f in \"$3/Ombrathane 670.vst3/Contents/Resources/ThirdPartyNotices.txt\" \
         \"$4/Ombrathane 670.lv2/ThirdPartyNotices.txt\" \
         \"$5/ombrathane-670-ThirdPartyNotices.txt\"; do \
  cmp \"$6\" \"$root$f\"; done; test -x \"$root$5/ombrathane-670\"" _
        "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}" "${OMBRA_VST3_INSTALL_DIR}" "${OMBRA_LV2_INSTALL_DIR}"
        "${OMBRA_APP_INSTALL_DIR}" "${OMBRA_NOTICES_FILE}")
