# The tests' own home and XDG folders under ${home}, made empty: what one run
# of the tests left there never reaches the next. The runtime folder is the
# owner's alone, as the desktop's is.
file(REMOVE_RECURSE "${home}")
foreach(folder home config data cache state runtime)
  file(MAKE_DIRECTORY "${home}/${folder}")
endforeach()
file(CHMOD "${home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
