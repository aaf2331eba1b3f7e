# The Ansible collection mendkit.mendor (ansible/): `cmake --build build --target
# ansible-collection` builds build/mendkit-mendor-VERSION.tar.gz, which
# `ansible-galaxy collection install` takes. Not part of the default build.
find_program(ANSIBLE_GALAXY ansible-galaxy)
if(ANSIBLE_GALAXY)
  add_custom_target(ansible-collection
    COMMAND ${ANSIBLE_GALAXY} collection build --force --output-path ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR}/ansible
    VERBATIM)
else()
  add_custom_target(ansible-collection
    COMMAND ${CMAKE_COMMAND} -E echo "ansible-collection needs ansible-galaxy (Debian's ansible-core)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
