forms_test(balloon_test SOURCES balloon_test.cpp LIBS balloon_form)
