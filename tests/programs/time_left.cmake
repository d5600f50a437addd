forms_test(time_left_test SOURCES time_left_test.cpp LIBS time_left_form)
