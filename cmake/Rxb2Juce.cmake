# JUCE's modules, compiled once into one static library that the two plug-in modules, the tools
# and every test binary link. The plug-in client wrappers are the only JUCE sources compiled
# elsewhere (by juce_add_plugin's format targets).

set(RXB2_VST2_SHIM "${CMAKE_SOURCE_DIR}/plugin/vst2_shim")

add_library(rxb2_juce STATIC)

target_link_libraries(rxb2_juce
    PRIVATE
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_core
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(rxb2_juce
    PRIVATE
        JUCE_STANDALONE_APPLICATION=0
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=1
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The VST 2 interface (for JUCE's VST hosting here, and the VST wrapper) comes from fst-dev
# through our include shim.
target_include_directories(rxb2_juce PUBLIC "${RXB2_VST2_SHIM}")

# JUCE links its modules as INTERFACE sources: their include folder and availability flags only
# reach the target that compiles them, so publish them for everything that links rxb2_juce.
get_target_property(RXB2_JUCE_MODULES_DIR juce::juce_core INTERFACE_JUCE_MODULE_PATH)
target_include_directories(rxb2_juce SYSTEM PUBLIC "${RXB2_JUCE_MODULES_DIR}")
foreach(module IN ITEMS juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
        juce_audio_utils juce_core juce_cryptography juce_data_structures juce_dsp juce_events
        juce_graphics juce_gui_basics juce_gui_extra)
    target_compile_definitions(rxb2_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(rxb2_juce PUBLIC JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

find_package(PkgConfig REQUIRED)
pkg_check_modules(RXB2_SQLITE REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
pkg_check_modules(RXB2_CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(Threads REQUIRED)
target_link_libraries(rxb2_juce PUBLIC PkgConfig::RXB2_CURL juce::pkgconfig_JUCE_IMG_LINUX_DEPS Threads::Threads ${CMAKE_DL_LIBS})

# JUCE's own sources are not ours: no warnings flags, and keep its output quiet.
set_target_properties(rxb2_juce PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
