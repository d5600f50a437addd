forms_test(car_drive_test SOURCES car_drive_test.cpp LIBS car_drive_form)
