# Placeholder until the asset pipeline lands: an empty asset library.
add_library(wrenlow_assets INTERFACE)
