# The layers of the program and the include views that keep each layer to its own dependencies.
#
#   common     Color, the lane types, small shared helpers      (header-only)
#   scene      segments, the scene, the ray query                -> common
#   image      the image, its channel conversion, picture bytes, the view -> common
#   window     the window's rand() pipeline: estimator, render pass, frame, demo scene, floating-point mode
#                                                                -> scene, image
#   render     the engine and the physically based estimators   -> window, scene, image
#   presenter  the image into an SDL surface                    -> image, SDL
#   cli        the command line both programs read, one way      -> render
#
# No target sees the source root: not the layers, and not the programs, tools,
# tests and benchmarks on top.  Each layer publishes a view: a folder in the
# build tree holding links to that layer's headers only, under their usual
# names ("scene/scene.h").  A target's include path is its own view and those
# of the layers it links, so including a header of a layer it does not link
# (the presenter including scene/scene.h, say) fails to compile.  The tools'
# libraries publish views the same way (segtrace_layer_view).

set(SEGTRACE_COMMON_HEADERS
    common/color.h common/escaped_text.h common/float4.h common/float_bits.h common/ieee_float_mode.h common/shortest_decimal.h
    common/standard_output.h common/u32_lanes.h)
set(SEGTRACE_SCENE_HEADERS scene/arc.h scene/arc_hierarchy.h scene/arc_query.h scene/hit_record.h scene/material.h
    scene/point_light.h scene/scene.h scene/segment.h scene/segment_crossing.h scene/segment_hierarchy.h
    scene/segment_lanes.h scene/emitter_spectrum.h scene/loop_crossing.h)
set(SEGTRACE_IMAGE_HEADERS image/image.h image/pixel_bytes.h image/display_bytes.h image/view.h)
set(SEGTRACE_WINDOW_HEADERS
    window/demo_scene.h window/direction_queue.h window/estimator.h window/fast_float_mode.h window/frame.h
    window/random_source.h window/render_pass.h)
set(SEGTRACE_RENDER_HEADERS
    render/bsdf.h render/engine.h render/estimator_names.h render/estimators.h render/film.h
    render/light_rounds.h render/light_sampler.h render/light_tracer.h render/path_estimator.h render/ray_spawn.h
    render/russian_roulette.h render/sampling.h
    render/spectral/sampled_spectrum.h render/spectral/wavelengths.h render/spectral/colour_matching.h
    render/spectral/exact_math.h render/spectral/emission_spectrum.h
    render/spectral/rgb_spectrum.h render/spectral/dispersion.h render/spectral/blackbody.h
    render/spectral/spectral_scene.h render/spectral/spectral_transport.h
    render/pixel_crossings.h render/pixel_sampler.h render/tile_pool.h render/medium.h)
# The surface kinds, one header each (render/bsdfs/surface_kinds.h lists them).
file(GLOB SEGTRACE_SURFACE_KIND_HEADERS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/render/bsdfs/*.h)
list(APPEND SEGTRACE_RENDER_HEADERS ${SEGTRACE_SURFACE_KIND_HEADERS})
# The kinds of light, one header each (render/lights/light_kinds.h lists those of the scene's "lights").
file(GLOB SEGTRACE_LIGHT_KIND_HEADERS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/render/lights/*.h)
list(APPEND SEGTRACE_RENDER_HEADERS ${SEGTRACE_LIGHT_KIND_HEADERS})
set(SEGTRACE_PRESENTER_HEADERS presenter/presenter.h)
set(SEGTRACE_CLI_HEADERS cli/option_reader.h cli/option_values.h)

set(SEGTRACE_SCENE_SOURCES scene/arc_hierarchy.cpp scene/scene.cpp scene/segment_hierarchy.cpp)
set(SEGTRACE_IMAGE_SOURCES image/image.cpp image/display_bytes.cpp image/view.cpp)
set(SEGTRACE_WINDOW_SOURCES window/estimator.cpp window/render_pass.cpp window/demo_scene.cpp window/fast_float_mode.cpp)
set(SEGTRACE_RENDER_SOURCES
    render/engine.cpp render/estimator_names.cpp render/film.cpp render/light_rounds.cpp render/light_sampler.cpp
    render/light_tracer.cpp render/tile_pool.cpp render/spectral/colour_matching.cpp render/spectral/rgb_spectrum.cpp
    render/spectral/spectral_scene.cpp render/spectral/emission_spectrum.cpp)
set(SEGTRACE_PRESENTER_SOURCES presenter/presenter.cpp)
set(SEGTRACE_CLI_SOURCES cli/option_reader.cpp cli/option_values.cpp)
set(SEGTRACE_APP_SOURCES app/main.cpp)

# segtrace_layer_view(LAYER HEADERS...): makes ${CMAKE_BINARY_DIR}/layers/LAYER with links to HEADERS (paths from
# the source root), anew at every configure.
function(segtrace_layer_view LAYER)
    set(view ${CMAKE_BINARY_DIR}/layers/${LAYER})
    file(REMOVE_RECURSE ${view})
    foreach(header IN LISTS ARGN)
        get_filename_component(folder ${view}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${view}/${header} SYMBOLIC)
    endforeach()
endfunction()

foreach(layer COMMON SCENE IMAGE WINDOW RENDER PRESENTER CLI)
    string(TOLOWER ${layer} name)
    segtrace_layer_view(${name} ${SEGTRACE_${layer}_HEADERS})
endforeach()

function(segtrace_sources OUT)
    set(paths)
    foreach(source IN LISTS ARGN)
        list(APPEND paths ${PROJECT_SOURCE_DIR}/${source})
    endforeach()
    set(${OUT} ${paths} PARENT_SCOPE)
endfunction()
