forms_test(timetable_test SOURCES timetable_test.cpp LIBS timetable_form)
