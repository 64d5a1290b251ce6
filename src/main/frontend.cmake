# The web front end, built by Vite into web/dist and compiled into the program.
set(web_dir "${PROJECT_SOURCE_DIR}/web")
file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS
  "${web_dir}/src/*" "${web_dir}/scripts/*" "${PROJECT_SOURCE_DIR}/locales/*.json"
  "${PROJECT_SOURCE_DIR}/shared/*.json")
list(APPEND web_inputs
  "${web_dir}/index.html" "${web_dir}/overlay.html" "${web_dir}/vite.config.ts"
  "${web_dir}/app.config.json" "${web_dir}/package-lock.json" "${web_dir}/tsconfig.json")

set(stamp "${CMAKE_CURRENT_BINARY_DIR}/web-dist.stamp")
add_custom_command(
  OUTPUT "${stamp}"
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/with-node" npm run --silent build
  COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
  WORKING_DIRECTORY "${web_dir}"
  DEPENDS ${web_inputs}
  COMMENT "Building the web front end"
  VERBATIM)

quorvel_embed_directory(quorvel_frontend_files
  SYMBOL frontend_files DIRECTORY "${web_dir}/dist" COMPRESS DEPENDS "${stamp}")
