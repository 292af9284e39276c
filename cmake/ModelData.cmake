# The model tables' data: a generator program evaluates the device laws, fits and checks them,
# and writes the scrambled block as a source file of the engine (never committed). A failed
# check in the generator fails the build.

# The generator runs the engine's own operating-point solver on its first-pass tables to derive
# the meter law, so it compiles that one engine source (which needs only header-only tables).
add_executable(ombra_modelgen "${CMAKE_CURRENT_SOURCE_DIR}/tools/modelgen/ModelGen.cpp"
                              "${CMAKE_CURRENT_SOURCE_DIR}/engine/mu/TubePair.cpp")
target_include_directories(ombra_modelgen PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_options(ombra_modelgen PRIVATE -Wall -Wextra -ffp-contract=off)

set(OMBRA_MODEL_DATA_DIR "${CMAKE_BINARY_DIR}/generated")
set(OMBRA_MODEL_DATA_SOURCE "${OMBRA_MODEL_DATA_DIR}/ModelDataBlock.cpp")
set(OMBRA_MODEL_DATA_PLAIN "${OMBRA_MODEL_DATA_DIR}/ModelDataPlain.bin")

add_custom_command(
    OUTPUT "${OMBRA_MODEL_DATA_SOURCE}" "${OMBRA_MODEL_DATA_PLAIN}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${OMBRA_MODEL_DATA_DIR}"
    COMMAND ombra_modelgen "${OMBRA_MODEL_DATA_SOURCE}" "${OMBRA_MODEL_DATA_PLAIN}"
    DEPENDS ombra_modelgen
    COMMENT "Generating the model data"
    VERBATIM)

list(APPEND OMBRA_GENERATED_SOURCES "${OMBRA_MODEL_DATA_SOURCE}")
